// Test helper standing in for a console program such as ffmpeg. Usage:
//   <copy>.exe <report file> [until=<file>] [write=<file>] [read=<file>]
//   <copy>.exe          (as a document is opened: <copy>.exe.report.txt,
//                        until=<copy>.exe.until.txt)
// It reads keys as ffmpeg does: from its console when it has one, else from
// a pipe on its standard input. The report gets "pid=", "input=" (what its
// standard input is: console, pipe, file or none), "state=started", a
// "key=" line for every key read and "state=finished" when it ends by itself:
// on "q", or (until=) once that file exists, after reading the keys that had
// arrived by then. write= and read= hold a file open the way a recorder
// (writing, others may read) or a conversion (reading, others may read and
// write) does. At most two minutes, so a failed test leaves nothing behind.
//
// Like ffmpeg it has no window of its own: a key reaches it only through its
// console (or the pipe), so a stop passes only when it types its "q" there.
#include <windows.h>
#include <conio.h>

#include <iterator>
#include <string>

namespace {
HANDLE report_file = INVALID_HANDLE_VALUE;
bool quit = false;

void report(const std::string& line)
{
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(report_file, text.data(), DWORD(text.size()), &written, nullptr);
}

void key(int c)
{
    report("key=" + std::string(1, char(c)));
    if (c == 'q')
        quit = true;
}

HANDLE hold(const std::wstring& file, bool writing)
{
    return CreateFileW(file.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                       writing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       writing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring report_path, until;
    if (argc < 2) {
        wchar_t own[MAX_PATH * 4] = L"";
        GetModuleFileNameW(nullptr, own, DWORD(std::size(own)));
        report_path = std::wstring(own) + L".report.txt";
        until = std::wstring(own) + L".until.txt";
    } else {
        report_path = argv[1];
    }
    report_file = CreateFileW(report_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (report_file == INVALID_HANDLE_VALUE)
        return 3;
    for (int i = 2; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg.rfind(L"until=", 0) == 0)
            until = arg.substr(6);
        else if (arg.rfind(L"write=", 0) == 0 || arg.rfind(L"read=", 0) == 0) {
            const bool writing = arg[0] == L'w';
            if (hold(arg.substr(writing ? 6 : 5), writing) == INVALID_HANDLE_VALUE)
                report("error=cannot open " + std::to_string(GetLastError()));
        }
    }

    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(input, &mode);
    report("pid=" + std::to_string(GetCurrentProcessId()));
    const DWORD type = input && input != INVALID_HANDLE_VALUE ? GetFileType(input) : FILE_TYPE_UNKNOWN;
    report(std::string("input=") + (console ? "console"
                                    : type == FILE_TYPE_PIPE ? "pipe"
                                    : type == FILE_TYPE_DISK ? "file"
                                    : type == FILE_TYPE_CHAR ? "device"
                                                             : "none"));
    report("state=started");

    auto read_keys = [&] {
        if (console) {
            while (!quit && _kbhit())
                key(_getch());
        } else {
            DWORD waiting = 0;
            char c = 0;
            DWORD n = 0;
            while (!quit && PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
                   ReadFile(input, &c, 1, &n, nullptr) && n == 1)
                key(c);
        }
    };
    for (int waited = 0; waited < 120000; waited += 10) {
        read_keys();
        if (!quit && !until.empty() && GetFileAttributesW(until.c_str()) != INVALID_FILE_ATTRIBUTES) {
            read_keys();
            quit = true;
        }
        if (quit) {
            report("state=finished");
            return 0;
        }
        Sleep(10);
    }
    report("state=timeout");
    return 1;
}
