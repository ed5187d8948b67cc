#pragma once
// Helpers for the Windows tests: unique copies of the helper programs,
// processes the test started itself (ended by handle when a test fails),
// bounded waits and small files.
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

// Deletes the file when the test program ends.
std::wstring remove_at_exit(const std::wstring& path);

// Starts a program directly (not through the shell); the handle is kept and
// the process is ended by handle when the test program ends, if still alive.
HANDLE spawn(const std::wstring& path, const std::wstring& arguments);

// Polls `done` every 20 ms for up to `limit_ms`; true once it held. A bound
// against hanging, not a timing check.
bool wait_until(const std::function<bool()>& done, int limit_ms = 30000);

// Whole file as bytes; empty when it cannot be read.
std::string read_file(const std::wstring& path);
bool file_exists(const std::wstring& path);

// The sleeper's report: key -> values in order.
std::map<std::string, std::vector<std::string>> read_report(const std::wstring& path);

// Collects what a ProcessControl logs.
struct LogLines {
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};
