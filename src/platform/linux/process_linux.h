#pragma once
// The Linux side of ProcessControl, exposed for the tests that check it
// against real processes.
//
// Every command line runs through the shell, which is waited for; long-running
// programs are put in the background by the line itself (" &:"). The shell
// starts in a session of its own, with /dev/null as its input and only
// descriptors 1 and 2 of this program: what a line starts neither shares
// this program's process group (a signal to the group reaches only this
// program), nor reads this program's input or terminal, nor holds any file
// or socket of this program open. Each shell
// carries two environment variables that every program it starts inherits:
// ORVANTA_OWNER (started by this program for this user: the user's id) and
// ORVANTA_ROLE (what the line starts: encoder, player, recorder, converter or
// other). The owner mark names the run that started the line: its process
// id and the moment that process started, so the mark never names a later
// process that got the same id. Stopping and killing then pick, from the
// process list, only processes of the current user whose program name is
// exactly the one asked for, which carry the role asked for and the mark of
// this run or of a run that has ended (one that crashed or was killed left
// them behind). What another run that is still alive started, a process that
// merely mentions the name in its arguments, another user's program, the
// recorder while a demonstration stops, and a conversion at any stop are all
// left alone.
//
// A program the shell puts in the background starts with interrupts ignored
// and installs its own handler a moment later (ffmpeg: 60 to 340 ms), so an
// interrupt sent too early is lost. A stop therefore keeps watching what it
// asked to quit: the interrupt goes to each program once it can be received,
// and one that has not ended within the grace is killed.
//
// This file holds the stops and the ProcessControl built on them; reading the
// process list is in proc_reading.h, which process holds a file open in
// open_files.h, and how a line starts and is marked in line_start.h.
#include "platform/linux/line_start.h"
#include "platform/linux/open_files.h"
#include "platform/linux/proc_reading.h"
#include "platform/process.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>

namespace linux_processes {

// How long a stopped program has to end after its interrupt, and how long
// one that still ignores interrupts is waited for, before it is killed. A
// program that writes an mp4 file has finish_file_grace for either.
inline constexpr std::chrono::milliseconds stop_grace{2000};
inline constexpr std::chrono::milliseconds finish_file_grace{finish_file_grace_ms};

// Sends `sig` to own_processes(name, role), and `with_starting` also to the
// shells of that role (not Any) still about to become their program;
// returns how many were signalled.
int signal_own_processes(const std::string& name, ProgRole role, int sig, bool with_starting = false);

// The stops under way: each process a stop was meant for, until it has ended.
class StopWatch {
public:
    using Clock = std::chrono::steady_clock;
    using Log = std::function<void(const std::string&)>;

    // Starts watching what a stop of `name` and `role` is meant for: our
    // processes of that name now, and those still starting that become it.
    void stop(const std::string& name, ProgRole role, Clock::time_point now = Clock::now(),
              Runs runs = Runs::OursAndEnded);
    // Interrupts what can now receive it, kills what outlived its grace, and
    // forgets what has ended. True while anything is still being watched.
    bool settle(const Log& log, Clock::time_point now = Clock::now());
    // True when all that is still watched got its interrupt and is finishing
    // its mp4 file (see ProcessControl::stops_only_finish_files).
    bool only_finishing_files() const;

private:
    struct Watched {
        Clock::time_point asked;
        bool interrupted = false;
        Clock::time_point interrupted_at;
        bool killed = false;
        bool looked = false;         // its arguments have been read
        bool writes_file = false;    // it writes an mp4 file: finish_file_grace
    };
    // By process and the name it is stopped as: one still starting may be
    // watched by the stops of two names until it shows which it becomes.
    std::map<std::pair<pid_t, std::string>, Watched> watched_;
};

}  // namespace linux_processes
