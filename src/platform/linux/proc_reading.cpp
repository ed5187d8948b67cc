#include "platform/linux/proc_reading.h"

#include "platform/linux/line_start.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace linux_processes {

std::string read_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                content.clear();
            break;
        }
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    return content;
}

long real_uid_of(const std::string& dir)
{
    std::ifstream in(dir + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            try {
                return std::stol(line.substr(4));
            } catch (...) {
                return -1;
            }
        }
    }
    return -1;
}

Stat stat_of(const std::string& dir)
{
    Stat result;
    const std::string stat = read_file(dir + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return result;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 0; fields >> field; ++i) {
        try {
            if (i == 0)
                result.state = field[0];
            else if (i == 3)
                result.session = static_cast<pid_t>(std::stol(field));
            else if (i == 6)
                result.flags = std::stoul(field);
            else if (i == 19)
                result.start = std::stoull(field);
            else if (i == 48) {
                result.environment_end = std::stoull(field);
                break;
            }
        } catch (...) {
            return Stat{};
        }
    }
    return result;
}

std::string environment_value(const std::string& environ_bytes, const std::string& name)
{
    const std::string prefix = name + "=";
    std::size_t start = 0;
    while (start < environ_bytes.size()) {
        std::size_t end = environ_bytes.find('\0', start);
        if (end == std::string::npos)
            end = environ_bytes.size();
        if (environ_bytes.compare(start, prefix.size(), prefix) == 0 && end - start >= prefix.size())
            return environ_bytes.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return {};
}

namespace {

char state_of(const std::string& dir) { return stat_of(dir).state; }

bool is_kernel_thread(const Stat& s)
{
    constexpr unsigned long kernel_thread_flag = 0x00200000;
    return (s.flags & kernel_thread_flag) != 0;
}

// A process's environment. While a process executes a new program, its name
// is already the new one but its environment reads empty or fails for a
// moment (tens of microseconds, longer under load), even when its command
// line already reads: that moment is waited out, so a program in the middle
// of its start is never taken for somebody else's.
//
// The wait is taken only when it can matter, so that a look never stalls
// whatever else the user runs:
// - only for a process that is really in the middle of executing: the end
//   of its environment is not set yet. A program the user started with no
//   environment at all (`env -i ...`) has one, however empty, and is not
//   waited for;
// - only for one that can be a line's program (`may_be_starting`: of the
//   name looked for, or a shell or nohup about to become it; or, whatever
//   its name reads at that moment, one in the session of a line this run
//   started) and that began after this run did. Every line, of this run or another, forks its
//   program anew and executes it at once, so it is caught executing only
//   just after it began; a process that began before this run and executes
//   now is no line of ours (or one whose start an earlier look saw, and the
//   next look sees again);
// - and for all such processes of one look together at most
//   starting_wait_per_look. One still executing when that has run out (a
//   busy machine may hold a start for longer) is known only if it is in the
//   session of a line this run started: it then has the marks that line gave.
std::string environment_of(const std::string& dir, bool may_be_starting, StartingWait& wait)
{
    for (;;) {
        std::string env = read_file(dir + "/environ");
        if (!env.empty())
            return env;
        const Stat s = stat_of(dir);
        if (s.state == '?' || s.state == 'Z' || s.state == 'X' || is_kernel_thread(s))
            return env;
        if (!may_be_starting && !line_sessions().of(s))
            return env;
        // The marks a line of this run gave the process, known by the line's
        // session; empty when it is no line's of this run.
        const auto line_marks = [&s] {
            const std::optional<LineSession> line = line_sessions().of(s);
            if (!line)
                return std::string();
            return std::string(owner_variable) + "=" + owner_mark() + '\0' + role_variable + "=" +
                   role_name(line->role) + '\0';
        };
        if (s.environment_end != 0) {
            // Read once more: the first read may have caught the program it
            // left, whose memory was gone, while its new environment was ready.
            env = read_file(dir + "/environ");
            // Its end is set a moment before the environment reads (seen on
            // a busy machine): a program of one of this run's lines is known
            // by its line all the same.
            if (!env.empty() || s.start < own_start())
                return env;
            return line_marks();
        }
        if (s.start < own_start())
            return env;
        if (!wait.left())
            return line_marks();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool role_matches(const std::string& mark, ProgRole role)
{
    if (mark.empty())
        return false;
    if (role == ProgRole::Any)
        return mark != role_name(ProgRole::Converter);
    return mark == role_name(role);
}

std::string comm_of(const std::string& dir)
{
    std::string comm = read_file(dir + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

}  // namespace

bool is_launcher(const std::string& comm)
{
    return comm == "sh" || comm == "dash" || comm == "bash" || comm == "nohup";
}

std::vector<OwnProcess> scan(ProgRole role, Runs runs, const std::string& wanted, bool with_conversions)
{
    std::vector<OwnProcess> found;
    const long uid = static_cast<long>(::getuid());
    const pid_t self = ::getpid();
    const std::string own = owner_mark();
    std::map<std::string, bool> alive;   // by mark, for this look
    StartingWait wait;

    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (real_uid_of(dir) != uid)
            continue;
        const std::string comm = comm_of(dir);
        const std::string env = environment_of(dir, wanted.empty() || comm == wanted || is_launcher(comm), wait);
        const std::string role_mark = environment_value(env, role_variable);
        if (!(with_conversions && !role_mark.empty()) && !role_matches(role_mark, role))
            continue;
        const std::string owner = environment_value(env, owner_variable);
        if (owner.empty())
            continue;
        if (owner == own) {
            if (runs == Runs::Ended)
                continue;
        } else if (runs == Runs::Ours) {
            continue;
        } else if (runs != Runs::All) {
            auto it = alive.find(owner);
            if (it == alive.end())
                it = alive.emplace(owner, run_alive(owner)).first;
            if (it->second)
                continue;   // another run that is still alive started it
        }
        const char state = state_of(dir);
        if (state == 'Z' || state == '?')
            continue;
        found.push_back({static_cast<pid_t>(pid), comm_of(dir)});
    }
    ::closedir(proc);
    return found;
}

std::string kernel_name(const std::string& name) { return name.substr(0, 15); }

Interrupt interrupt_state(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigIgn:", 0) != 0)
            continue;
        try {
            const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
            return (ignored >> (SIGINT - 1)) & 1 ? Interrupt::Ignored : Interrupt::Receivable;
        } catch (...) {
            return Interrupt::Receivable;
        }
    }
    return Interrupt::Gone;
}

std::string arguments_of(pid_t pid)
{
    std::string arguments = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    return arguments;
}

std::string live_name(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    const char state = state_of(dir);
    if (state == '?' || state == 'Z')
        return {};
    return comm_of(dir);
}

std::vector<pid_t> own_processes(const std::string& name, ProgRole role, Runs runs)
{
    std::vector<pid_t> found;
    const std::string wanted = kernel_name(name);
    for (const OwnProcess& p : scan(role, runs, wanted))
        if (p.comm == wanted)
            found.push_back(p.pid);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<pid_t> starting_processes(ProgRole role, Runs runs)
{
    std::vector<pid_t> found;
    for (const OwnProcess& p : scan(role, runs, "sh"))   // shells are looked at closely anyway
        if (is_launcher(p.comm))
            found.push_back(p.pid);
    return found;
}

std::vector<pid_t> run_processes()
{
    std::vector<pid_t> found;
    for (const OwnProcess& p : scan(ProgRole::Any, Runs::Ours, "", true))
        found.push_back(p.pid);
    return found;
}

bool conversions_running()
{
    // One look at the list: a conversion caught between its shell and
    // itself shows as one or the other, never as neither.
    for (const OwnProcess& p : scan(ProgRole::Converter, Runs::All, "ffmpeg"))
        if (p.comm == "ffmpeg" || is_launcher(p.comm))
            return true;
    return false;
}

}  // namespace linux_processes
