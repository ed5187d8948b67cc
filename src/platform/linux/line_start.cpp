#include "platform/linux/line_start.h"

#include "core/search_path.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace linux_processes {

unsigned long long own_start()
{
    static const unsigned long long start = stat_of("/proc/self").start;
    return start;
}

LineSessions& line_sessions()
{
    static LineSessions sessions;
    return sessions;
}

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

}  // namespace linux_processes
