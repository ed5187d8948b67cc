#pragma once
// Where this machine's sound recording stands: one value, with what its
// class asked of it, the record button's clicks and the conversions of
// the recordings before beside it. The record
// button's caption is drawn from it (record_caption in media/recording.h)
// and never read back.
#include "media/conversions.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

struct SoundRecording {
    enum class Stage {
        Idle,        // nothing records
        Recording,   // the capture, or the Linux recorder, runs
        Stopping,    // a Linux stop waits in its pause before it finishes:
                     // ticks and starts that come in meanwhile do not act
                     // on the half-finished stop
    };
    Stage stage = Stage::Idle;
    // The clock has ticked since the recording started: the button shows
    // the clock, not the start's caption.
    bool ticked = false;
    // A start asked for while stopping; it runs once the stop has finished
    // (the latest request wins: a stop asked for meanwhile drops it).
    std::optional<QString> start_after_stop;
    // The running recording is one the class asked for (its "recorderbegin"
    // found or started it): leaving the class ends it.
    bool for_class = false;
    // The class records because this machine told it to: the last
    // recording message it broadcast was "recorderbegin" (closing, a new
    // class name and a teacher turned student end it).
    bool class_records = false;
    // A click on the record button is being handled (its start or stop may
    // wait); clicks that come in meanwhile are counted and taken after it,
    // one by one.
    bool click_under_way = false;
    int clicks_waiting = 0;

    // This run's conversions into mp3 whose end is still to be learned, and
    // the captures it has kept for conversions that failed.
    std::vector<PendingConversion> conversions;
    std::set<QString> kept_captures;

    bool recording() const { return stage == Stage::Recording; }
    bool stopping() const { return stage == Stage::Stopping; }
};
