// Test helper standing in for a started program. Usage:
//   <copy>.exe <report file> [arguments...]
//   <copy>.exe                     (report in <copy>.exe.report.txt)
// Writes how it was started (its process id, show mode, current folder, its
// own path, the command line and each argument) to the report file, then
// waits to be ended.
// With "exit" as the first argument after the report file it ends at once;
// with "exit=<n>" it ends at once with exit code n.
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {
std::wstring utf16_program_path() { return wide_from_utf8(windows_program_path()); }
}  // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    wchar_t cwd[MAX_PATH * 4] = L"";
    GetCurrentDirectoryW(DWORD(std::size(cwd)), cwd);

    std::string report;
    report += "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
    report += "flags=" + std::to_string(startup.dwFlags) + "\n";
    report += "show=" + std::to_string(startup.wShowWindow) + "\n";
    report += "cwd=" + utf8_from_wide(cwd) + "\n";
    report += "path=" + windows_program_path() + "\n";
    report += "cmdline=" + utf8_from_wide(GetCommandLineW()) + "\n";
    for (int i = 2; i < argc; ++i)
        report += "arg=" + utf8_from_wide(argv[i]) + "\n";

    // Written aside and renamed, so the test never reads half a report.
    std::wstring target = argc > 1 ? std::wstring(argv[1]) : utf16_program_path() + L".report.txt";
    std::wstring aside = target + L".part";
    HANDLE file = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(file, report.data(), DWORD(report.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);

    if (argc > 2 && std::wstring(argv[2]) == L"exit")
        return 0;
    if (argc > 2 && std::wstring(argv[2]).rfind(L"exit=", 0) == 0)
        return _wtoi(argv[2] + 5);
    // At most two minutes, so a failed test leaves nothing behind for long.
    Sleep(120000);
    return 0;
}
