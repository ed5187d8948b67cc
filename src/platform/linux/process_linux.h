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
#include "platform/process.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace linux_processes {

inline constexpr const char* owner_variable = "ORVANTA_OWNER";
inline constexpr const char* role_variable = "ORVANTA_ROLE";

// How long a stopped program has to end after its interrupt, and how long
// one that still ignores interrupts is waited for, before it is killed. A
// program that writes an mp4 file has finish_file_grace for either.
inline constexpr std::chrono::milliseconds stop_grace{2000};
inline constexpr std::chrono::milliseconds finish_file_grace{finish_file_grace_ms};

// The owner mark's value for this run: "<process id>.<start time>".
std::string owner_mark();
// The mark a run in process `pid` gives what it starts; empty when there is
// no such process.
std::string run_mark_of(pid_t pid);
// True while the run that a mark names is still alive.
bool run_alive(const std::string& mark);

// Whose processes a look at the process list takes: only this run's, this
// run's and those that ended runs left behind (what stops and kills may
// reach), only those that ended runs left behind, or those of every run of
// this user.
enum class Runs { Ours, OursAndEnded, Ended, All };

// Runs `line` with "/bin/sh -c", marked as ours with `role`, with sbin folders
// at the end of the search path, and waits for the shell. Returns the shell's
// wait status, or -1 when it could not be started.
int run_shell(const std::string& line, ProgRole role);
// The same shell, started without waiting for it: its process id (the
// caller reaps it), or -1 when it could not be started.
pid_t start_shell(const std::string& line, ProgRole role);

// Processes of the current user named exactly `name` (as the kernel keeps the
// name: at most 15 bytes) that this program started with `role` (for
// ProgRole::Any every role but a conversion). Ended processes still waiting
// to be reaped are left out.
std::vector<pid_t> own_processes(const std::string& name, ProgRole role, Runs runs = Runs::OursAndEnded);

// Our processes of `role` that are still the shell (or nohup) that is about to
// become the program a line started in the background.
std::vector<pid_t> starting_processes(ProgRole role, Runs runs = Runs::OursAndEnded);

// Every live process this run started, whatever its name and role.
std::vector<pid_t> run_processes();

// Sends `sig` to own_processes(name, role), and `with_starting` also to the
// shells of that role (not Any) still about to become their program;
// returns how many were signalled.
int signal_own_processes(const std::string& name, ProgRole role, int sig, bool with_starting = false);

// True when `pid` has `file` open (the same file, whatever name it was opened
// by); with `for_writing`, only when it may write to it. Reads only what the
// kernel keeps for the descriptors, never asking the open files' file
// systems, so a hung mount does not block it.
bool holds_open(pid_t pid, const std::string& file, bool for_writing = false);

// True while a conversion of any run of this user runs or is starting.
bool conversions_running();

// Another process of this user (not this one) that records into `file`:
// has it open for writing, and is not a program that a run of this program
// started for anything but recording and that holds the file only through a
// descriptor it inherited. 0 when there is none.
pid_t writer_of(const std::string& file);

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
