#pragma once
// Sound recording: the start and the stop of a recording as each build does
// them, and the class's recording. The capture (media/capture.h), the
// conversions into mp3 (media/conversions.h) and the files and folders
// (media/recording_files.h) are rooms of their own.
#include "core/build.h"
#include "media/capture.h"
#include "media/conversions.h"
#include "media/recording_files.h"

#include <QString>

class Tfrmmain;

// The record button's caption, drawn from where the recording stands
// (Tfrmmain::sound): "录音中..." from the start until the clock's first
// tick, then the clock; once the recording has ended, "录音", or on a
// teacher whose class still records because of it "录音中...", for its
// next click ends the class's recording. show_record_caption puts it on
// the button.
QString record_caption(const Tfrmmain& f);
void show_record_caption(Tfrmmain& f);

// The start and the stop of a recording as `build` does them; the window's
// mp3recordbegin and mp3recordend run them for this build.
void record_begin(Tfrmmain& f, Build build, const QString& mp3file);
void record_end(Tfrmmain& f, Build build);
// Ends a running recording at once, as its stop does but without pausing for
// events: for closing and a shut-down. The capture is finished and made into
// its mp3 (the Linux recorder is stopped and finishes its own).
void record_end_now(Tfrmmain& f, Build build);
// After "recorderend" has gone out to the class: the record button, which
// kept its running caption while the class recorded because of this
// machine, shows idle again unless this machine still records.
void class_recording_ended(Tfrmmain& f);
// Ends the class recording this machine's teacher click began, under the
// class name it has now: its own recording ends as its stop ends it, the
// class gets "recorderend", and the record button shows idle. Nothing when
// the class does not record because of this machine.
void end_class_recording(Tfrmmain& f);
