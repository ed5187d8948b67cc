#pragma once
// What the process list under /proc tells of a process: its state, start,
// owner, name, arguments, environment and signal handling, and the look
// through the whole list for this program's own processes (those that carry
// the marks a line gave them, see line_start.h). Reading never blocks and
// never fails loudly: a process that ends or executes meanwhile simply reads
// as gone or empty.
#include "platform/process.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace linux_processes {

// The whole file; empty when it cannot be read. Files under /proc of a
// process that ends or executes meanwhile fail to read: that is no error here.
std::string read_file(const std::string& path);

// Real user id of a process, from the "Uid:" line of its status; -1 when unknown.
long real_uid_of(const std::string& dir);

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

// The stat of the process whose /proc folder is `dir`.
Stat stat_of(const std::string& dir);

// The value of `name` in a process's environment block; empty when unset.
std::string environment_value(const std::string& environ_bytes, const std::string& name);

// What a background line runs before its program: the shell's forked copy,
// and nohup in front of the recorder.
bool is_launcher(const std::string& comm);

// The kernel keeps at most 15 bytes of a program's name.
std::string kernel_name(const std::string& name);

// Whether a process takes, ignores or is no longer there to get an interrupt.
enum class Interrupt { Ignored, Receivable, Gone };

// Whether an interrupt sent now would reach the process: not while it ignores
// interrupts, as a program the shell put in the background does until it
// installs its own handler.
Interrupt interrupt_state(pid_t pid);

// A process's arguments joined by blanks; empty when it has ended.
std::string arguments_of(pid_t pid);

// The program name of a live process; empty when it has ended.
std::string live_name(pid_t pid);

// Whose processes a look at the process list takes: only this run's, this
// run's and those that ended runs left behind (what stops and kills may
// reach), only those that ended runs left behind, or those of every run of
// this user.
enum class Runs { Ours, OursAndEnded, Ended, All };

// A process one look at the list found, with its program name as it read then.
struct OwnProcess {
    pid_t pid;
    std::string comm;
};

// Our live processes of `role` (every role for `role` Any with `with_conversions`):
// this user's, carrying the mark of a run that `runs` takes. `wanted` is the
// program name looked for (empty: any); a process of that name or a shell
// that may be about to become it is never passed by in the middle of its start.
std::vector<OwnProcess> scan(ProgRole role, Runs runs, const std::string& wanted, bool with_conversions = false);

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

// True while a conversion of any run of this user runs or is starting.
bool conversions_running();

}  // namespace linux_processes
