#pragma once
// Which process holds a file open, read from what /proc shows of every
// descriptor (fdinfo, the descriptor's link, the mounts): a file is known by
// its inode on its mount, whatever name or mount it was opened through.
#include <string>
#include <sys/types.h>

namespace linux_processes {

// True when `pid` has `file` open (the same file, whatever name it was opened
// by); with `for_writing`, only when it may write to it. Reads only what the
// kernel keeps for the descriptors, never asking the open files' file
// systems, so a hung mount does not block it.
bool holds_open(pid_t pid, const std::string& file, bool for_writing = false);

// Another process of this user (not this one) that records into `file`:
// has it open for writing, and is not a program that a run of this program
// started for anything but recording and that holds the file only through a
// descriptor it inherited. 0 when there is none.
pid_t writer_of(const std::string& file);

}  // namespace linux_processes
