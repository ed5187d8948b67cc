#include "wtest_support.h"

#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
template <class Try>
void retry(Try attempt)
{
    for (int i = 0; i < 100 && !attempt(); ++i)
        Sleep(20);
}

// Everything a test run leaves behind is undone when the test program ends.
struct Leftovers {
    std::vector<HANDLE> processes;
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;

    ~Leftovers()
    {
        for (HANDLE p : processes) {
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
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            retry([&] { return RemoveDirectoryW(it->c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; });
    }
};

Leftovers& leftovers()
{
    static Leftovers all;
    return all;
}
}  // namespace

std::wstring test_folder() { return wide_from_utf8(windows_folder_of(windows_program_path())); }

std::wstring unique_name(const std::wstring& stem)
{
    static int counter = 0;
    return L"orvanta_wtest_" + stem + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++counter);
}

std::wstring scratch_folder(const std::wstring& name)
{
    std::wstring folder = test_folder() + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    leftovers().folders.push_back(folder);
    return folder;
}

std::wstring copy_helper(const std::wstring& helper, const std::wstring& folder, const std::wstring& file_name)
{
    std::wstring from = test_folder() + L"orvanta_wtest_" + helper + L".exe";
    std::wstring to = folder + file_name;
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        ADD_FAILURE() << "cannot copy " << utf8_from_wide(from) << " to " << utf8_from_wide(to);
    leftovers().files.push_back(to);
    return to;
}

std::wstring remove_at_exit(const std::wstring& path)
{
    leftovers().files.push_back(path);
    leftovers().files.push_back(path + L".part");
    return path;
}

HANDLE spawn(const std::wstring& path, const std::wstring& arguments)
{
    std::wstring line = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start " << utf8_from_wide(path);
        return nullptr;
    }
    CloseHandle(info.hThread);
    leftovers().processes.push_back(info.hProcess);
    return info.hProcess;
}

bool wait_until(const std::function<bool()>& done, int limit_ms)
{
    for (int waited = 0; waited <= limit_ms; waited += 20) {
        if (done())
            return true;
        Sleep(20);
    }
    return done();
}

std::string read_file(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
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
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            report[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    return report;
}
