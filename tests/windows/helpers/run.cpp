// Test helper standing in for another run of the program. Usage:
//   <copy>.exe <report file> <role>=<command line>...
// with role encoder, player, recorder or converter. It starts each command
// line through the build's ProcessControl, as the program does, reports
// "state=started" and then lives until it is ended (at most two minutes), as
// a run that is still open does; ended by force, it is a run that crashed.
#include "platform/process.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 2;
    auto control = make_system_process_control();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = utf8_from_wide(argv[i]);
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            return 2;
        const std::string role = arg.substr(0, eq);
        ProgRole r = role == "encoder" ? ProgRole::Encoder
                     : role == "player" ? ProgRole::Player
                     : role == "recorder" ? ProgRole::Recorder
                     : role == "converter" ? ProgRole::Converter
                                           : ProgRole::Other;
        control->run(arg.substr(eq + 1), r);
    }
    const std::string started = "state=started\n";
    HANDLE report = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(report, started.data(), DWORD(started.size()), &written, nullptr);
    CloseHandle(report);
    Sleep(120000);
    return 0;
}
