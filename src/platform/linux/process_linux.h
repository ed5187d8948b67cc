#pragma once
// The Linux side of ProcessControl, exposed for the tests that check it
// against real processes.
//
// Every command line runs through the shell, which is waited for; long-running
// programs are put in the background by the line itself (" &:"). Each shell
// carries two environment variables that every program it starts inherits:
// ORVANTA_OWNER (this program's process id) and ORVANTA_ROLE (what the line
// starts: encoder, player, recorder or other). Stopping and killing then pick,
// from the process list, only processes of the current user whose program
// name is exactly the one asked for and which carry our owner mark and, unless
// any role will do, the role asked for. A process that merely mentions the
// name in its arguments, another user's program, a program another instance
// started, and the recorder while a demonstration stops are all left alone.
#include "platform/process.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace linux_processes {

inline constexpr const char* owner_variable = "ORVANTA_OWNER";
inline constexpr const char* role_variable = "ORVANTA_ROLE";

// "encoder", "player", "recorder", "other" ("other" also for Any).
const char* role_name(ProgRole role);

// Runs `line` with "/bin/sh -c", marked as ours with `role`, and waits for the
// shell. Returns the shell's wait status, or -1 when it could not be started.
int run_shell(const std::string& line, ProgRole role);

// Processes of the current user named exactly `name` (as the kernel keeps the
// name: at most 15 bytes) that this program started with `role` (any role for
// ProgRole::Any). Ended processes still waiting to be reaped are left out.
std::vector<pid_t> own_processes(const std::string& name, ProgRole role);

// Sends `sig` to own_processes(name, role); returns how many were signalled.
int signal_own_processes(const std::string& name, ProgRole role, int sig);

}  // namespace linux_processes
