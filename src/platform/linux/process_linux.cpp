#include "platform/linux/process_linux.h"

#include "core/command_lines.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace linux_processes {

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// The state letter of /proc/<pid>/stat (after the parenthesised name).
char state_of(const std::string& dir)
{
    const std::string stat = read_file(dir + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return '?';
    return stat[close + 2];
}

bool environment_holds(const std::string& environ_bytes, const std::string& entry)
{
    std::size_t start = 0;
    while (start < environ_bytes.size()) {
        std::size_t end = environ_bytes.find('\0', start);
        if (end == std::string::npos)
            end = environ_bytes.size();
        if (environ_bytes.compare(start, end - start, entry) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

const char* role_name(ProgRole role)
{
    switch (role) {
    case ProgRole::Encoder: return "encoder";
    case ProgRole::Player: return "player";
    case ProgRole::Recorder: return "recorder";
    case ProgRole::Any:
    case ProgRole::Other: break;
    }
    return "other";
}

int run_shell(const std::string& line, ProgRole role)
{
    // The marks go into the shell's own environment block rather than through
    // setenv, so no other thread ever sees the program's environment change.
    const std::string owner = std::string(owner_variable) + "=" + std::to_string(::getpid());
    const std::string mark = std::string(role_variable) + "=" + role_name(role);
    const std::string owner_prefix = std::string(owner_variable) + "=";
    const std::string role_prefix = std::string(role_variable) + "=";
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, owner_prefix.c_str(), owner_prefix.size()) == 0 ||
            std::strncmp(*e, role_prefix.c_str(), role_prefix.size()) == 0)
            continue;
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

std::vector<pid_t> own_processes(const std::string& name, ProgRole role)
{
    std::vector<pid_t> found;
    const std::string wanted = name.substr(0, 15);
    const long uid = static_cast<long>(::getuid());
    const pid_t self = ::getpid();
    const std::string owner = std::string(owner_variable) + "=" + std::to_string(self);
    const std::string mark = std::string(role_variable) + "=" + role_name(role);

    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        std::string comm = read_file(dir + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm != wanted)
            continue;
        if (real_uid_of(dir) != uid)
            continue;
        const std::string env = read_file(dir + "/environ");
        if (!environment_holds(env, owner))
            continue;
        if (role != ProgRole::Any && !environment_holds(env, mark))
            continue;
        if (state_of(dir) == 'Z')
            continue;
        found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

int signal_own_processes(const std::string& name, ProgRole role, int sig)
{
    int count = 0;
    for (pid_t pid : own_processes(name, role))
        if (::kill(pid, sig) == 0)
            ++count;
    return count;
}

}  // namespace linux_processes

namespace {

class LinuxProcesses : public ProcessControl {
public:
    void run(const std::string& line, ProgRole role) override { linux_processes::run_shell(line, role); }
    void stop(const std::string& name, ProgRole role) override
    {
        linux_processes::signal_own_processes(name, role, SIGINT);
    }
    void kill(const std::string& name, ProgRole role) override
    {
        linux_processes::signal_own_processes(name, role, SIGKILL);
    }
    void open_document(const std::string& path) override
    {
        linux_processes::run_shell(help_viewer_command_line(path), ProgRole::Other);
    }
    void open_folder(const std::string& path) override
    {
        linux_processes::run_shell(folder_command_line(path), ProgRole::Other);
    }
};

}  // namespace

std::unique_ptr<ProcessControl> make_system_process_control() { return std::make_unique<LinuxProcesses>(); }
