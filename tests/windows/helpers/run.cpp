// Test helper standing in for another run of the program. Usage:
//   <copy>.exe <report file> <role>=<command line>...
// with role encoder, player, recorder or converter. It starts each command
// line through the build's ProcessControl, as the program does, reports
// "state=started" and then lives until it is ended (at most two minutes), as
// a run that is still open does; ended by force, it is a run that crashed.
// "wait=<file>" in place of a line: it reports "state=waiting" and goes on
// once that file exists, so a test can act in the middle of the run.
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
    auto report = [&](const std::string& line) {
        HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
        CloseHandle(file);
    };
    auto control = make_system_process_control();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = utf8_from_wide(argv[i]);
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            return 2;
        const std::string role = arg.substr(0, eq);
        if (role == "wait") {
            report("state=waiting\n");
            const std::wstring until = wide_from_utf8(arg.substr(eq + 1));
            for (int waited = 0; GetFileAttributesW(until.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 10) {
                if (waited >= 120000)
                    return 1;
                Sleep(10);
            }
            continue;
        }
        ProgRole r = role == "encoder" ? ProgRole::Encoder
                     : role == "player" ? ProgRole::Player
                     : role == "recorder" ? ProgRole::Recorder
                     : role == "converter" ? ProgRole::Converter
                                           : ProgRole::Other;
        control->run(arg.substr(eq + 1), r);
    }
    report("state=started\n");
    Sleep(120000);
    return 0;
}
