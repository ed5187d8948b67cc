#pragma once
// How a line is started: through "/bin/sh -c", in a session of its own, with
// /dev/null as input and only descriptors 1 and 2 of this program, and with
// the marks that tell later looks at the process list who started it (the
// owner mark of this run and the line's role). What this run started last is
// remembered by its session, so that a program in the middle of its start
// is known as ours before its environment reads.
#include "platform/linux/proc_reading.h"
#include "platform/process.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace linux_processes {

inline constexpr const char* owner_variable = "ORVANTA_OWNER";
inline constexpr const char* role_variable = "ORVANTA_ROLE";

// The owner mark's value for this run: "<process id>.<start time>".
std::string owner_mark();
// The mark a run in process `pid` gives what it starts; empty when there is
// no such process.
std::string run_mark_of(pid_t pid);
// True while the run that a mark names is still alive.
bool run_alive(const std::string& mark);

// The moment this run's process started, in clock ticks after boot.
unsigned long long own_start();

// Runs `line` with "/bin/sh -c", marked as ours with `role`, with sbin folders
// at the end of the search path, and waits for the shell. Returns the shell's
// wait status, or -1 when it could not be started.
int run_shell(const std::string& line, ProgRole role);
// The same shell, started without waiting for it: its process id (the
// caller reaps it), or -1 when it could not be started.
pid_t start_shell(const std::string& line, ProgRole role);

// How long one look at the process list waits, in all, for processes caught
// in the middle of executing their program.
constexpr auto starting_wait_per_look = std::chrono::milliseconds(50);

// What is left of a look's wait for processes in the middle of their start.
class StartingWait {
public:
    bool left() const { return std::chrono::steady_clock::now() < until_; }

private:
    std::chrono::steady_clock::time_point until_ = std::chrono::steady_clock::now() + starting_wait_per_look;
};

// The lines this run started last. Each line's shell leads a session of its
// own, which everything the line starts stays in: a program of the line is
// known by its session even while it executes and its environment cannot
// be read yet.
struct LineSession {
    pid_t session;
    unsigned long long start;   // of the line's shell
    ProgRole role;
};

class LineSessions {
public:
    void add(const LineSession& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        if (lines_.size() > kept)
            lines_.pop_front();
    }
    // The line whose session the process is in; none when it is no line's
    // of this run (a session that began before the line did is another's
    // that got the same id).
    std::optional<LineSession> of(const Stat& process) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const LineSession& line : lines_)
            if (line.session == process.session && process.start >= line.start)
                return line;
        return std::nullopt;
    }

private:
    // A program is caught executing only just after its line ran.
    static constexpr std::size_t kept = 64;
    mutable std::mutex mutex_;
    std::deque<LineSession> lines_;
};

// The line sessions of this run: run_shell adds each line, a look at the
// process list asks them.
LineSessions& line_sessions();

}  // namespace linux_processes
