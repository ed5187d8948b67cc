#pragma once
// The search path the program hands to the shell it runs command lines with.
#include <string>

// `path` with "/usr/sbin" and then "/sbin" appended where it lacks them. A
// desktop session's PATH often has no sbin folder, and the system's own
// programs ("shutdown") live there; a folder earlier in PATH still wins.
std::string shell_search_path(const std::string& path);
