#include "platform/linux/process_linux.h"

#include "core/command_lines.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace linux_processes {

int signal_own_processes(const std::string& name, ProgRole role, int sig, bool with_starting)
{
    // One look at the list: a program caught between its shell and itself
    // shows as one or the other, never as neither.
    int count = 0;
    const std::string wanted = kernel_name(name);
    for (const OwnProcess& p : scan(role, Runs::OursAndEnded, wanted))
        if (p.comm == wanted || (with_starting && role != ProgRole::Any && is_launcher(p.comm)))
            if (::kill(p.pid, sig) == 0)
                ++count;
    return count;
}

void StopWatch::stop(const std::string& name, ProgRole role, Clock::time_point now, Runs runs)
{
    // One look at the list: a program caught between its shell and itself
    // shows as one or the other, never as neither.
    const std::string wanted = kernel_name(name);
    for (const OwnProcess& p : scan(role, runs, wanted))
        if (p.comm == wanted || is_launcher(p.comm))
            watched_.try_emplace({p.pid, wanted}, Watched{now});
}

bool StopWatch::settle(const Log& log, Clock::time_point now)
{
    for (auto it = watched_.begin(); it != watched_.end();) {
        const pid_t pid = it->first.first;
        const std::string& name = it->first.second;
        Watched& w = it->second;
        const std::string comm = live_name(pid);
        const bool launching = is_launcher(comm) && now - w.asked < 2 * stop_grace;
        if (comm.empty() || (comm != name && !launching)) {
            // Ended, or it became some other program: nothing of this stop's.
            it = watched_.erase(it);
            continue;
        }
        if (comm != name || w.killed) {
            ++it;
            continue;
        }
        if (!w.looked) {
            // Read once it is the program: its shell's line is not its own.
            const std::string arguments = arguments_of(pid);
            w.looked = !arguments.empty();
            w.writes_file = writes_mp4(arguments);
        }
        const auto grace = w.writes_file ? finish_file_grace : stop_grace;
        const auto kill_now = [&](const std::string& why) {
            if (::kill(pid, SIGKILL) == 0)
                log("StopProg " + name + ": " + std::to_string(pid) + " " + why + "; killed");
            w.killed = true;
        };
        if (!w.interrupted) {
            const Interrupt state = interrupt_state(pid);
            if (state == Interrupt::Receivable && ::kill(pid, SIGINT) == 0) {
                w.interrupted = true;
                w.interrupted_at = now;
            } else if (now - w.asked >= grace) {
                kill_now("still ignored the interrupt after " + std::to_string(grace.count()) + " ms");
            }
        } else if (now - w.interrupted_at >= grace) {
            kill_now(w.writes_file ? "did not finish its mp4 file within " + std::to_string(grace.count()) +
                                         " ms of its interrupt"
                                   : "did not end within " + std::to_string(grace.count()) + " ms of its interrupt");
        }
        ++it;
    }
    return !watched_.empty();
}

bool StopWatch::only_finishing_files() const
{
    return !watched_.empty() && std::all_of(watched_.begin(), watched_.end(), [](const auto& entry) {
        const Watched& w = entry.second;
        return w.interrupted && w.writes_file && !w.killed;
    });
}

}  // namespace linux_processes

namespace {

class LinuxProcesses : public ProcessControl {
public:
    void run(const std::string& line, ProgRole role) override { (void)run_to_end(line, role); }
    bool run_to_end(const std::string& line, ProgRole role) override
    {
        const int status = linux_processes::run_shell(line, role);
        // The shell's "not found": the line did nothing, although the caller
        // goes on as if it had run.
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
            log("not found (127): " + line);
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void stop(const std::string& name, ProgRole role) override
    {
        stops_.stop(name, role);
        settle_stops();
    }
    void kill(const std::string& name, ProgRole role) override
    {
        // A line of this role still in its shell would become the program
        // a moment after the kill: the shell is ended before it does. (What
        // a shell started for any role becomes is unknown until it has.)
        linux_processes::signal_own_processes(name, role, SIGKILL, true);
    }
    bool settle_stops() override
    {
        return stops_.settle([this](const std::string& line) { log(line); });
    }
    bool stops_only_finish_files() override { return stops_.only_finishing_files(); }
    bool conversions_running() override
    {
        // A conversion this run started is its child: asked directly, it can
        // never be passed by, whatever moment of its start the process list
        // would catch it in. The list finds those of other runs.
        return own_conversion_running() || linux_processes::conversions_running();
    }
    long start_conversion(const std::string& line) override
    {
        // The shell becomes the conversion ("exec"), so this program's child
        // is the conversion itself and its wait status is the conversion's.
        const pid_t pid = linux_processes::start_shell("exec " + line, ProgRole::Converter);
        if (pid < 0) {
            log("conversion not started: " + line);
            return 0;
        }
        wait_until_shown(pid);
        std::lock_guard<std::mutex> lock(followed_mutex_);
        followed_.insert(pid);
        return pid;
    }
    ConversionEnd conversion_end(long id) override
    {
        if (id <= 0)
            return ConversionEnd::Unknown;
        int status = 0;
        pid_t reaped = 0;
        do
            reaped = ::waitpid(pid_t(id), &status, WNOHANG);
        while (reaped < 0 && errno == EINTR);
        if (reaped == 0)
            return ConversionEnd::Running;
        {
            std::lock_guard<std::mutex> lock(followed_mutex_);
            followed_.erase(pid_t(id));
        }
        if (reaped < 0)
            return ConversionEnd::Unknown;   // not (or no longer) our child
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ConversionEnd::Succeeded : ConversionEnd::Failed;
    }
    std::string writer_of(const std::string& file) override
    {
        const pid_t writer = linux_processes::writer_of(file);
        return writer ? "process " + std::to_string(writer) : std::string();
    }
    void end_leftovers() override
    {
        // What runs that ended without closing (killed, crashed) left
        // running: their players, encoders and recorders, never a conversion.
        const auto ended = linux_processes::Runs::Ended;
        stops_.stop("ffplay", ProgRole::Any, linux_processes::StopWatch::Clock::now(), ended);
        stops_.stop("ffmpeg", ProgRole::Any, linux_processes::StopWatch::Clock::now(), ended);
        settle_stops();
    }
    void open_document(const std::string& path) override
    {
        linux_processes::run_shell(help_viewer_command_line(path), ProgRole::Other);
    }
    void open_folder(const std::string& path) override
    {
        linux_processes::run_shell(folder_command_line(path), ProgRole::Other);
    }

private:
    // Whether a followed conversion has not ended yet. Its end is only
    // looked at, not taken: conversion_end() still tells how it ended.
    bool own_conversion_running()
    {
        std::lock_guard<std::mutex> lock(followed_mutex_);
        for (auto it = followed_.begin(); it != followed_.end();) {
            siginfo_t info{};
            int result = 0;
            do
                result = ::waitid(P_PID, id_t(*it), &info, WEXITED | WNOHANG | WNOWAIT);
            while (result < 0 && errno == EINTR);
            if (result == 0 && info.si_pid == 0)
                return true;
            if (result < 0)
                it = followed_.erase(it);   // no longer our child
            else
                ++it;
        }
        return false;
    }

    // The spawn returns while the new process may still be becoming the
    // shell; until then the process list shows it as a copy of this program,
    // without the conversion's mark, and a look for conversions that still
    // need the capture file (the next recording's start) would miss it.
    // Returns once it shows as the conversion, or has ended.
    static void wait_until_shown(pid_t pid)
    {
        constexpr auto bound = std::chrono::seconds(2);
        const std::string dir = "/proc/" + std::to_string(pid);
        const auto asked = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - asked < bound) {
            const char state = linux_processes::stat_of(dir).state;
            if (state == '?' || state == 'Z' ||
                linux_processes::environment_value(linux_processes::read_file(dir + "/environ"),
                                                   linux_processes::role_variable) ==
                    role_name(ProgRole::Converter))
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    linux_processes::StopWatch stops_;
    std::mutex followed_mutex_;
    std::set<pid_t> followed_;   // conversions started and not yet reaped
};

}  // namespace

std::unique_ptr<ProcessControl> make_system_process_control() { return std::make_unique<LinuxProcesses>(); }
