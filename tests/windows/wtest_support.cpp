/*
 * Helpers for the Windows tests: they name, copy and start helper programs, poll for conditions
 * and read the key=value reports those helpers write. Everything they create is registered with
 * one static Leftovers, whose destructor at program exit ends the processes still running and then
 * deletes the files and folders in reverse order of registration. A static object set up before
 * any test runs detaches from the console when output is not a console, and points TMP and TEMP at
 * a scratch folder for this process. StandIn pairs a report file that a started helper fills with
 * an until file that let_finish creates.
 */
#include "wtest_support.h"

#include "platform/windows/processes_windows.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
template <class Try>
void retry(Try attempt)
{
    // Up to 100 tries with 20 ms between them, about 2 s in all, stopping at the first success.
    for (int i = 0; i < 100 && !attempt(); ++i)
        Sleep(20);
}

// Everything a test run leaves behind is undone when the test program ends.
struct Leftovers {
    // Owned process handles, each closed in the destructor.
    std::vector<HANDLE> processes;
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;

    ~Leftovers()
    {
        for (HANDLE p : processes) {
            // A zero wait returning WAIT_TIMEOUT means the process still runs. It is terminated
            // with code 9 and given up to 5 s to end, so it releases its files before they are
            // deleted.
            if (WaitForSingleObject(p, 0) == WAIT_TIMEOUT) {
                TerminateProcess(p, 9);
                WaitForSingleObject(p, 5000);
            }
            CloseHandle(p);
        }
        // A process that has just ended may still hold its program file or
        // its current folder for a moment.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            retry([&] { return DeleteFileW(it->c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
        // Reverse order removes inner folders, registered later, before their parents.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            retry([&] { return remove_tree(*it); });
    }

    // A folder with all it holds; true once it is gone.
    static bool remove_tree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found{};
        // folder + "*" assumes a trailing backslash, which scratch_folder and the recursion below
        // both supply.
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Skipping "." and ".." stops the recursion from walking into the same folder or
                // its parent.
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(folder + name + L"\\");
                else
                    DeleteFileW((folder + name).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        // A folder that is already missing counts as removed, so retry stops after an earlier
        // success.
        return RemoveDirectoryW(folder.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
               GetLastError() == ERROR_PATH_NOT_FOUND;
    }
};

Leftovers& leftovers()
{
    // The function-local static is built on first use, even when that use comes from
    // run_like_the_program's constructor through scratch_folder.
    static Leftovers all;
    return all;
}
}  // namespace

// This executable's folder, with its trailing delimiter kept.
std::wstring test_folder() { return wide_from_utf8(windows_folder_of(windows_program_path())); }

namespace {
// The program is a windows program without a console; so are the tests when
// their output goes to a pipe (under ctest), and then what they start gets
// consoles of its own, as what the program starts does. The temporary folder,
// where runs keep the lists of what they started, is one of each test
// program's own: what another test's runs left behind is not this one's.
struct RunLikeTheProgram {
    RunLikeTheProgram()
    {
        DWORD mode = 0;
        // GetConsoleMode fails when standard output is a pipe; the process then detaches from its
        // console.
        if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
            FreeConsole();
        // The process id keeps the temporary folders of test programs running at the same time
        // apart. scratch_folder also registers the folder for removal.
        const std::wstring temp = scratch_folder(L"orvanta_wtest_tmp_" + std::to_wstring(GetCurrentProcessId()));
        SetEnvironmentVariableW(L"TMP", temp.c_str());
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
    }
} run_like_the_program;
}  // namespace

std::wstring unique_name(const std::wstring& stem)
{
    // For example, the first unique_name(L"ff") in process 4321 gives "orvanta_wtest_ff_4321_1".
    static int counter = 0;
    return L"orvanta_wtest_" + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++counter);
}

std::wstring scratch_folder(const std::wstring& name)
{
    std::wstring folder = test_folder() + name + L"\\";
    // A failed creation, such as an existing folder, is ignored; the folder is registered all the
    // same.
    CreateDirectoryW(folder.c_str(), nullptr);
    leftovers().folders.push_back(folder);
    return folder;
}

std::wstring copy_helper(const std::wstring& helper, const std::wstring& folder, const std::wstring& file_name)
{
    // Helpers must sit next to this executable as orvanta_wtest_<helper>.exe. FALSE lets the copy
    // overwrite an existing file. A failed copy is recorded but does not stop the test, and the
    // target path is still returned.
    std::wstring from = test_folder() + L"orvanta_wtest_" + helper + L".exe";
    std::wstring to = folder + file_name;
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        ADD_FAILURE() << "cannot copy " << utf8_from_wide(from) << " to " << utf8_from_wide(to);
    leftovers().files.push_back(to);
    return to;
}

// One pass with no retry, unlike the cleanup at exit.
bool remove_folder(const std::wstring& folder) { return Leftovers::remove_tree(folder); }

std::wstring remove_at_exit(const std::wstring& path)
{
    leftovers().files.push_back(path);
    // The path with ".part" appended is deleted too. A missing file counts as done in the
    // destructor's retry.
    leftovers().files.push_back(path + L".part");
    return path;
}

HANDLE spawn(const std::wstring& path, const std::wstring& arguments, bool inherit_handles)
{
    // The quoted path becomes the program's first argument. CreateProcessW needs a writable
    // buffer, which line.data() gives.
    std::wstring line = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, inherit_handles ? TRUE : FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        ADD_FAILURE() << "cannot start " << utf8_from_wide(path);
        return nullptr;
    }
    // The thread handle is not needed. The process handle is closed at exit by Leftovers, so
    // callers must leave it open.
    CloseHandle(info.hThread);
    leftovers().processes.push_back(info.hProcess);
    return info.hProcess;
}

bool wait_until(const std::function<bool()>& done, int limit_ms)
{
    // The loop counts only its 20 ms sleeps, not the time done() takes. After the limit, one last
    // check decides the result.
    for (int waited = 0; waited <= limit_ms; waited += 20) {
        if (done())
            return true;
        Sleep(20);
    }
    return done();
}

std::string read_file(const std::wstring& path)
{
    // The sharing flags allow reading a file that a helper still holds open. A missing file gives
    // an empty string, the same as an empty file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    // Reading stops when ReadFile fails or reports 0 bytes at end of file.
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::map<std::string, std::vector<std::string>> read_report(const std::wstring& path)
{
    std::map<std::string, std::vector<std::string>> report;
    std::istringstream in(read_file(path));
    std::string line;
    // Lines are split at the first '='; repeated keys collect their values in order, and lines
    // without '=' are skipped. For example, "state=started" then "state=finished" give state
    // {"started", "finished"}.
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            report[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    return report;
}

bool StandIn::finished() const
{
    // The helper counts as finished once any of its "state" values is "finished".
    const auto states = lines()["state"];
    return std::find(states.begin(), states.end(), "finished") != states.end();
}

unsigned long StandIn::pid() const
{
    const auto pids = lines()["pid"];
    // 0 until the report holds a pid.
    return pids.empty() ? 0 : std::stoul(pids[0]);
}

void StandIn::let_finish() const
{
    // CREATE_ALWAYS also succeeds when the until file already exists. Only the file's existence is
    // produced; it stays empty.
    HANDLE file = CreateFileW(until.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ADD_FAILURE() << "cannot create " << utf8_from_wide(until);
    else
        CloseHandle(file);
}

int top_level_windows_of(unsigned long pid)
{
    struct Count {
        DWORD pid;
        int windows;
    } count{DWORD(pid), 0};
    // The lambda captures nothing, so it converts to the callback pointer EnumWindows needs; the
    // count travels through the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& c = *reinterpret_cast<Count*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == c.pid)
                ++c.windows;
            // Returning TRUE keeps the enumeration going over every top-level window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.windows;
}

StandIn start_stand_in(ProcessControl& control, const std::wstring& program, ProgRole role,
                       const std::wstring& arguments)
{
    StandIn s;
    s.report = remove_at_exit(test_folder() + unique_name(L"report") + L".txt");
    s.until = remove_at_exit(test_folder() + unique_name(L"until") + L".txt");
    std::wstring line = program + L" " + s.report + L" until=" + s.until;
    if (!arguments.empty())
        line += L" " + arguments;
    control.run(utf8_from_wide(line), role);
    // The start counts once the helper has written any state line. A timeout is recorded, and the
    // StandIn is returned anyway.
    if (!wait_until([&] { return !s.lines()["state"].empty(); }))
        ADD_FAILURE() << "did not start: " << utf8_from_wide(line);
    return s;
}

HANDLE start_other_run(const std::vector<std::wstring>& role_lines)
{
    const std::wstring report = remove_at_exit(test_folder() + unique_name(L"run") + L".txt");
    // Each role line is quoted so it arrives as one argument.
    std::wstring arguments = L"\"" + report + L"\"";
    for (const std::wstring& line : role_lines)
        arguments += L" \"" + line + L"\"";
    HANDLE run = spawn(test_folder() + L"orvanta_wtest_run.exe", arguments);
    // The report file's existence shows the other run has started; a failed spawn skips the wait.
    if (run && !wait_until([&] { return file_exists(report); }))
        ADD_FAILURE() << "the other run did not start";
    return run;
}

void end_all(const std::string& stem)
{
    EndProcess(stem + ".exe");
    // The result of the wait is ignored, so end_all does not report a program that keeps running.
    wait_until([&] { return !CheckTask(stem + ".exe"); });
}
