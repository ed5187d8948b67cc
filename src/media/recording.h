#pragma once
// Sound recording: the capture of the default audio input into a WAV file,
// and the start and stop of a recording as each build does them.
#include "core/build.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class ProcessControl;
class Tfrmmain;

// Thrown by a capture's record() and stop() when its own file cannot be
// written (the folder it is in is read-only or gone, the disk is full): not
// a fault of the sound device, and the window says so.
struct CaptureFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The audio capture of a running sound recording (the window's FMicrophone):
// the platform's default audio input writing a WAV file.
struct RecordingState {
    virtual ~RecordingState() = default;
    // The file the capture writes to; set before record().
    virtual void setOutputLocation(const QString& file) = 0;
    // Starts capturing; throws CaptureFileError when the file cannot be
    // made, std::runtime_error with the reason for other failures.
    virtual void record() = 0;
    // Stops capturing and completes the file; throws std::runtime_error
    // (CaptureFileError when the file cannot be completed).
    virtual void stop() = 0;
    // True from a successful record() until stop() (or until the device gives up).
    virtual bool capturing() const = 0;
    // Completes the file as the program ends without its event loop, when the
    // platform's sound system may already be gone; throws std::runtime_error.
    virtual void stop_at_exit() { stop(); }

    // Told, from the event loop, when the capture can no longer write its
    // file (its disk is full): the file keeps what was captured until then.
    std::function<void(const QString& why)> failed;
};

// The platform's default audio input, or nothing when it offers none.
std::unique_ptr<RecordingState> default_audio_input();

// The file a recording is made into (an mp3, or a demonstration's mp4):
// `name` when no file of that name exists and this run has not handed it out
// yet; otherwise the same name with a counter ("_2", "_3", ...) before its
// extension. Nothing is ever overwritten.
QString take_recording_name(Tfrmmain& f, const QString& name);

// Whether a recording's file (an mp3, or a demonstration's mp4) can be made
// in the recordings folder now; `folder` gets that folder as the user writes
// it. Says nothing: each caller tells the user in its own words.
bool recordings_folder_writable(const Tfrmmain& f, QString* folder = nullptr);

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
// Learns which of this run's conversions have ended, and logs for each
// whether it made its mp3 (the capture kept for it is then let go) or not
// (the capture stays kept, and the line names it).
void learn_conversion_ends(Tfrmmain& f);

// A conversion of a recording into its mp3 whose end is still to be learned.
struct PendingConversion {
    long id = 0;                      // the process control's number for it
    QString mp3;
    QString kept;                     // the capture kept for it; empty: none
    double capture_seconds = -1;      // the capture's length; negative: unknown
};

// What a window that has closed leaves to follow: its conversions whose end
// it has not learned, and its capture file.
struct ConversionsLeft {
    std::vector<PendingConversion> pending;
    QString capture;
};
ConversionsLeft take_conversions_left(Tfrmmain& f);

// Follows those conversions to their end once the window has gone, without
// an event loop, as learn_conversion_ends does: the capture kept for a
// conversion that made its mp3 whole is let go of, one kept for any other
// stays. The lines it would log go to the standard error. Bounded: a
// conversion still running then keeps its capture (the next start lets go
// of it once its mp3 holds it). A request that the program end (a signal)
// ends the following at once, with the same outcome.
void follow_conversions_without_window(ProcessControl& processes, ConversionsLeft left);
