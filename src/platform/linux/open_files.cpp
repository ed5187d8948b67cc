#include "platform/linux/open_files.h"

#include "platform/linux/line_start.h"
#include "platform/linux/proc_reading.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace linux_processes {

namespace {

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

bool holds_open(pid_t pid, const std::string& file, bool for_writing)
{
    return open_flags_on(pid, identity_of(file), for_writing) != -1;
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

}  // namespace linux_processes
