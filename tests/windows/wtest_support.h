#pragma once
// Helpers for the Windows tests: unique copies of the helper programs,
// processes the test started itself (ended by handle when a test fails),
// bounded waits and small files.
#include "platform/process.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The folder of the test program, with the trailing "\": the program folder
// of this run, where the helper programs lie.
std::wstring test_folder();

// A name no other test process uses: "orvanta_wtest_<stem>_<pid>_<n>".
std::wstring unique_name(const std::wstring& stem);

// A fresh empty folder inside the test folder (removed with its files at exit).
std::wstring scratch_folder(const std::wstring& name);

// Copies helper ("sleeper" or "window") to folder + file_name and returns
// the copy's full path. Copies are deleted when the test program ends.
std::wstring copy_helper(const std::wstring& helper, const std::wstring& folder, const std::wstring& file_name);

// Removes a folder with all it holds (the path ends with "\"); true once it is gone.
bool remove_folder(const std::wstring& folder);

// Deletes the file when the test program ends.
std::wstring remove_at_exit(const std::wstring& path);

// Starts a program directly (not through the shell); the handle is kept and
// the process is ended by handle when the test program ends, if still alive.
// With `inherit_handles`, it inherits every inheritable handle of the test.
HANDLE spawn(const std::wstring& path, const std::wstring& arguments, bool inherit_handles = false);

// Polls `done` every 20 ms for up to `limit_ms`; true once it held. A bound
// against hanging, not a timing check.
bool wait_until(const std::function<bool()>& done, int limit_ms = 30000);

// Whole file as bytes; empty when it cannot be read.
std::string read_file(const std::wstring& path);
bool file_exists(const std::wstring& path);

// The sleeper's report: key -> values in order.
std::map<std::string, std::vector<std::string>> read_report(const std::wstring& path);

// A console stand-in (helpers/console.cpp) started through a ProcessControl.
struct StandIn {
    std::wstring report;  // what it reports
    std::wstring until;   // once this file exists, it ends by itself

    std::map<std::string, std::vector<std::string>> lines() const { return read_report(report); }
    // The keys it read, in order.
    std::vector<std::string> keys() const { return lines()["key"]; }
    bool finished() const;
    unsigned long pid() const;
    // Lets it end by itself, as a conversion does once done.
    void let_finish() const;
};

// How many top-level windows process `pid` has (the console stand-in, like
// ffmpeg, has none: its console window belongs to the console's host).
int top_level_windows_of(unsigned long pid);

// Runs `program` (a copy of the console stand-in, by path or bare name) with
// `role` through `control`, with `arguments` after the stand-in's own, and
// waits until it runs.
StandIn start_stand_in(ProcessControl& control, const std::wstring& program, ProgRole role,
                       const std::wstring& arguments = L"");

// Starts another run of the program (helpers/run.cpp) that starts each line
// with its role ("encoder=<line>", ...) and stays open; waits until it has
// started them, or until it waits at a first "wait=<file>". End it by force
// for a run that crashed.
HANDLE start_other_run(const std::vector<std::wstring>& role_lines);

// Ends every process named stem + ".exe" and waits until they are gone.
// Only programs that have reported that they run may be ended: under wine, a
// console program ended while its console is still being set up leaves the
// console's host (conhost.exe) waiting for good, and the host holds the
// test's output open, so that ctest waits for the test until its timeout.
void end_all(const std::string& stem);

// Collects what a ProcessControl logs.
struct LogLines {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};
