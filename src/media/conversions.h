#pragma once
// The conversions of recordings into their mp3 files. A conversion reads a
// copy of the capture kept for it (never the capture file the next
// recording writes), and its end is learned by one step, with the window
// (a timer) and after it has gone: the copy goes once its mp3 holds the
// whole capture, and stays, named in the log and a box, when it does not.
#include "core/build.h"

#include <QString>
#include <vector>

class ProcessControl;
class Tfrmmain;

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

// Makes the capture file into the mp3 `name`, from a copy of the capture
// kept under a name of its own; not waited for.
void convert_recording(Tfrmmain& f, Build build, const QString& name);

// Learns which of this run's conversions have ended, and logs for each
// whether it made its mp3 (the capture kept for it is then let go) or not
// (the capture stays kept, and the line names it).
void learn_conversion_ends(Tfrmmain& f);

// Lets go of captures kept for conversions that made their mp3 whole while
// no window was there to learn it (an earlier run, or after closing).
void let_go_of_converted_captures(Tfrmmain& f);

// Whether a conversion of this run still reads the capture file itself (its
// capture could not be kept under a name of its own).
bool conversion_reads_capture_file(const Tfrmmain& f);
