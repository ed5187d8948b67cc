#include "platform/linux/process_linux.h"

#include "core/command_lines.h"
#include "core/search_path.h"

#include <algorithm>
#include <deque>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace linux_processes {

namespace {

// The whole file; empty when it cannot be read. Files under /proc of a
// process that ends or executes meanwhile fail to read: that is no error here.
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

// Real user id of a process, from the "Uid:" line of its status; -1 when unknown.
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

// What /proc/<pid>/stat tells after the parenthesised name.
struct Stat {
    char state = '?';          // '?' when the process is gone
    pid_t session = 0;
    unsigned long flags = 0;
    unsigned long long start = 0;   // clock ticks after boot
    // Where the environment ends in the process's memory: 0 while it executes
    // a new program that has not got its environment yet (and for a kernel
    // thread or a process that is gone).
    unsigned long long environment_end = 0;
};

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

char state_of(const std::string& dir) { return stat_of(dir).state; }

bool is_kernel_thread(const Stat& s)
{
    constexpr unsigned long kernel_thread_flag = 0x00200000;
    return (s.flags & kernel_thread_flag) != 0;
}

// The value of `name` in a process's environment block; empty when unset.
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

// The moment this run's process started, in clock ticks after boot.
unsigned long long own_start()
{
    static const unsigned long long start = stat_of("/proc/self").start;
    return start;
}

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

LineSessions& line_sessions()
{
    static LineSessions sessions;
    return sessions;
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

// What a background line runs before its program: the shell's forked copy,
// and nohup in front of the recorder.
bool is_launcher(const std::string& comm)
{
    return comm == "sh" || comm == "dash" || comm == "bash" || comm == "nohup";
}

std::string comm_of(const std::string& dir)
{
    std::string comm = read_file(dir + "/comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

struct OwnProcess {
    pid_t pid;
    std::string comm;
};

// Our live processes of `role` (every role for `role` Any with `with_conversions`):
// this user's, carrying the mark of a run that `runs` takes. `wanted` is the
// program name looked for (empty: any); a process of that name or a shell
// that may be about to become it is never passed by in the middle of its start.
std::vector<OwnProcess> scan(ProgRole role, Runs runs, const std::string& wanted, bool with_conversions = false)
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

// The kernel keeps at most 15 bytes of a program's name.
std::string kernel_name(const std::string& name) { return name.substr(0, 15); }

enum class Interrupt { Ignored, Receivable, Gone };

// Whether an interrupt sent now would reach the process: not while it ignores
// interrupts, as a program the shell put in the background does until it
// installs its own handler.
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

// A process's arguments joined by blanks; empty when it has ended.
std::string arguments_of(pid_t pid)
{
    std::string arguments = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(arguments.begin(), arguments.end(), '\0', ' ');
    return arguments;
}

// The program name of a live process; empty when it has ended.
std::string live_name(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    const char state = state_of(dir);
    if (state == '?' || state == 'Z')
        return {};
    return comm_of(dir);
}

// What /proc/<pid>/fdinfo/<fd> tells of an open file. The kernel writes it
// from what it holds for the descriptor, without asking the file's file
// system, so a hung network mount never blocks reading it (a stat() through
// /proc/<pid>/fd/<fd> would).
struct OpenFile {
    bool read = false;        // false when the descriptor is gone
    unsigned long flags = 0;  // the open flags, O_CLOEXEC among them
    long mount = -1;          // the mount id, as /proc/<pid>/mountinfo names it
    bool has_inode = false;   // older kernels do not tell the inode
    unsigned long long inode = 0;
};

OpenFile open_file_info(const std::string& fdinfo_path)
{
    // Its first lines ("pos:", "flags:", "mnt_id:", "ino:") are all that is
    // read; one look reads many of them.
    OpenFile result;
    const int fd = ::open(fdinfo_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    char text[256];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return result;
    text[n] = '\0';
    const auto field = [&text](const char* name, int base, unsigned long long& value) {
        const char* at = std::strstr(text, name);
        if (!at || (at != text && at[-1] != '\n'))
            return false;
        char* end = nullptr;
        value = std::strtoull(at + std::strlen(name), &end, base);
        return end != at + std::strlen(name);
    };
    unsigned long long flags = 0, mount = 0;
    if (!field("flags:", 8, flags) || !field("mnt_id:", 10, mount))
        return result;
    result.read = true;
    result.flags = static_cast<unsigned long>(flags);
    result.mount = static_cast<long>(mount);
    result.has_inode = field("ino:", 10, result.inode);
    return result;
}

// The device ("major:minor") of mount `mount` as process `pid` sees its
// mounts; empty when it has no such mount.
std::string mount_device(const std::string& pid, long mount)
{
    std::istringstream lines(read_file("/proc/" + pid + "/mountinfo"));
    std::string line;
    const std::string id = std::to_string(mount) + " ";
    while (std::getline(lines, line)) {
        if (line.rfind(id, 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string mount_id, parent, device;
        fields >> mount_id >> parent >> device;
        return device;
    }
    return {};
}

// A file as open descriptors show it: its inode on its mount, and the name
// the kernel gives it (for kernels whose descriptors do not tell the inode).
struct FileIdentity {
    bool known = false;
    long mount = -1;
    std::string device;
    unsigned long long inode = 0;
    std::string path;
};

// Takes the identity from a descriptor of this process opened on the file
// itself (O_PATH: without reading or writing it), so that it is the same
// record every other process's descriptors show.
FileIdentity identity_of(const std::string& file)
{
    FileIdentity id;
    const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return id;
    const OpenFile info = open_file_info("/proc/self/fdinfo/" + std::to_string(fd));
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    if (info.read && n > 0) {
        id.known = true;
        id.mount = info.mount;
        id.inode = info.inode;
        id.path.assign(path, size_t(n));
        id.device = mount_device("self", id.mount);
    }
    ::close(fd);
    return id;
}

// The flags of a descriptor of `pid` open on `file`, or -1 when it has none;
// with `for_writing`, only one that may write to it.
long open_flags_on(pid_t pid, const FileIdentity& file, bool for_writing)
{
    if (!file.known)
        return -1;
    const std::string process = std::to_string(pid);
    const std::string fdinfo = "/proc/" + process + "/fdinfo/";
    DIR* dir = ::opendir(fdinfo.c_str());
    if (!dir)
        return -1;
    long flags = -1;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const OpenFile open = open_file_info(fdinfo + entry->d_name);
        if (!open.read || (for_writing && (open.flags & O_ACCMODE) == O_RDONLY))
            continue;
        bool same = false;
        if (!open.has_inode) {
            // Without the inode, only the same mount and the same name tell it.
            char path[4096];
            const ssize_t n =
                ::readlink(("/proc/" + process + "/fd/" + entry->d_name).c_str(), path, sizeof path);
            same = open.mount == file.mount && n > 0 && file.path == std::string(path, size_t(n));
        } else if (open.inode == file.inode) {
            // The same file system reached through another mount (a bind
            // mount, another mount namespace) has another mount id.
            same = open.mount == file.mount ||
                   (!file.device.empty() && mount_device(process, open.mount) == file.device);
        }
        if (same) {
            flags = static_cast<long>(open.flags);
            break;
        }
    }
    ::closedir(dir);
    return flags;
}

}  // namespace

std::string run_mark_of(pid_t pid)
{
    const Stat s = stat_of("/proc/" + std::to_string(pid));
    if (s.state == '?')
        return {};
    return std::to_string(pid) + "." + std::to_string(s.start);
}

std::string owner_mark()
{
    static const std::string mark = run_mark_of(::getpid());
    return mark;
}

bool run_alive(const std::string& mark)
{
    if (mark == owner_mark())
        return true;
    const auto dot = mark.find('.');
    if (dot == std::string::npos || dot == 0 || mark.find_first_not_of("0123456789.") != std::string::npos)
        return false;   // not a run's mark (an older program's): nobody alive claims it
    const std::string dir = "/proc/" + mark.substr(0, dot);
    const Stat s = stat_of(dir);
    if (s.state == '?' || s.state == 'Z' || s.state == 'X')
        return false;
    return mark == mark.substr(0, dot) + "." + std::to_string(s.start);
}

pid_t start_shell(const std::string& line, ProgRole role)
{
    // The marks and the search path go into the shell's own environment block
    // rather than through setenv, so no other thread ever sees the program's
    // environment change.
    const std::string owner = std::string(owner_variable) + "=" + owner_mark();
    const std::string mark = std::string(role_variable) + "=" + role_name(role);
    const std::string owner_prefix = std::string(owner_variable) + "=";
    const std::string role_prefix = std::string(role_variable) + "=";
    std::string path;
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, owner_prefix.c_str(), owner_prefix.size()) == 0 ||
            std::strncmp(*e, role_prefix.c_str(), role_prefix.size()) == 0)
            continue;
        if (std::strncmp(*e, "PATH=", 5) == 0 && path.empty()) {
            path = "PATH=" + shell_search_path(*e + 5);
            env.push_back(path.data());
            continue;
        }
        env.push_back(*e);
    }
    env.push_back(const_cast<char*>(owner.c_str()));
    env.push_back(const_cast<char*>(mark.c_str()));
    env.push_back(nullptr);

    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(line.c_str()), nullptr};

    // The shell and what it starts begin with the default signal handling and
    // nothing blocked, whatever the GUI toolkit changed in this process.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Every line runs in a session of its own. The interrupt or hang-up that
    // a terminal sends to this program's whole process group (Ctrl+C, a
    // closed terminal, a kill of the group at a session's end) then reaches
    // only this program, whose own closing stops what it started once: an
    // encoder that got the group's signal and then the stop's would take the
    // second as "exit at once" and leave its mp4 without an index, and a
    // conversion must not be cut short at all.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    // Only standard output and error reach the shell and what it starts,
    // whatever this program or its libraries have open: a player started
    // during a recording must not hold the capture file open for writing (or
    // a socket of ours) for as long as it lives. Its input is /dev/null, not
    // this program's: ffmpeg reads keys from its input whenever it runs in
    // the foreground of its line (a conversion's "exec ffmpeg" does), and a
    // "q" waiting there, or typed into the terminal this program was started
    // from, would end a conversion at once and cut its mp3; from a terminal
    // it would also switch that terminal to reading keys without echo.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/bin/sh", &files, &attr, argv, env.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

int run_shell(const std::string& line, ProgRole role)
{
    const pid_t pid = start_shell(line, role);
    if (pid < 0)
        return -1;
    // The shell is not reaped yet: its start still reads.
    line_sessions().add({pid, stat_of("/proc/" + std::to_string(pid)).start, role});
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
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

bool holds_open(pid_t pid, const std::string& file, bool for_writing)
{
    return open_flags_on(pid, identity_of(file), for_writing) != -1;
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

pid_t writer_of(const std::string& file)
{
    const FileIdentity identity = identity_of(file);
    if (!identity.known)
        return 0;
    const long uid = static_cast<long>(::getuid());
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    pid_t writer = 0;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (pid <= 0 || *end != '\0' || pid == self || real_uid_of(dir) != uid)
            continue;
        const long flags = open_flags_on(static_cast<pid_t>(pid), identity, true);
        if (flags == -1)
            continue;
        // Only a process that records into the file counts. A capture opens
        // it itself, close-on-exec (a run of this program, whoever started
        // it); a recorder line records. A program some run of this program
        // started for anything else (a player, a viewer, a file manager)
        // that holds it through a descriptor it inherited, from a run that
        // passed its descriptors on, records nothing into it.
        const std::string env = read_file(dir + "/environ");
        const std::string role = environment_value(env, role_variable);
        const bool started_by_a_run = !environment_value(env, owner_variable).empty();
        if (started_by_a_run && role != role_name(ProgRole::Recorder) && (flags & O_CLOEXEC) == 0)
            continue;
        writer = static_cast<pid_t>(pid);
        break;
    }
    ::closedir(proc);
    return writer;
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
