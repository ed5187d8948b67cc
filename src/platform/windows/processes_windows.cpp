#include "platform/windows/processes_windows.h"

#include "platform/process.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <vector>

RunLine split_run_line(const std::string& prog)
{
    auto blank = prog.find(' ');
    if (blank == std::string::npos)
        return {prog, {}};
    return {prog.substr(0, blank), prog.substr(blank + 1)};
}

std::string trim_blanks_and_controls(const std::string& text)
{
    // Bytes up to 0x20 are never part of a longer UTF-8 sequence.
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20)
        --last;
    return text.substr(first, last - first);
}

namespace {
std::wstring upper_a_to_z(std::wstring s)
{
    for (auto& c : s)
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
    return s;
}

// Walks the whole process list; `visit` sees every entry.
template <class Visit>
void for_each_process(Visit visit)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        visit(entry);
    CloseHandle(snapshot);
}
}  // namespace

bool process_name_matches(const std::wstring& entry_exe, const std::wstring& wanted)
{
    std::wstring whole = upper_a_to_z(entry_exe);
    std::wstring want = upper_a_to_z(wanted);
    auto cut = whole.find_last_of(L"\\/:");
    std::wstring file_part = cut == std::wstring::npos ? whole : whole.substr(cut + 1);
    return file_part == want || whole == want;
}

bool CheckTask(const std::string& ExeFileName)
{
    std::wstring wanted = wide_from_utf8(ExeFileName);
    bool found = false;
    for_each_process([&](const PROCESSENTRY32W& e) {
        if (process_name_matches(e.szExeFile, wanted))
            found = true;
    });
    return found;
}

void EndProcess(const std::string& AFileName)
{
    std::wstring wanted = wide_from_utf8(AFileName);
    for_each_process([&](const PROCESSENTRY32W& e) {
        if (!process_name_matches(e.szExeFile, wanted))
            return;
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, e.th32ProcessID);
        if (process) {
            TerminateProcess(process, 0);
            CloseHandle(process);
        }
    });
}

int killexe(const std::string& exename, int max_passes, int pause_ms,
            const std::function<void(const std::string&)>& end_process)
{
    int passes = 0;
    while (passes < max_passes && CheckTask(exename)) {
        end_process(exename);
        end_process(exename);
        ++passes;
        // A terminated process leaves the list a moment later.
        if (passes < max_passes && pause_ms > 0)
            Sleep(DWORD(pause_ms));
    }
    return passes;
}

namespace {
// Programs are started through the shell and never tracked: stopping goes by
// window title, killing by executable name. The role a caller gives is not
// needed here, since names and titles already pick the program.
class WindowsProcesses : public ProcessControl {
public:
    ~WindowsProcesses() override
    {
        for (HANDLE h : conversions_)
            CloseHandle(h);
    }

    // RunProg
    void run(const std::string& prog, ProgRole role) override
    {
        RunLine line = split_run_line(prog);
        log(line.program);
        log(line.parameters);
        std::wstring file = wide_from_utf8(line.program);
        std::wstring parameters = wide_from_utf8(trim_blanks_and_controls(line.parameters));
        if (role != ProgRole::Converter) {
            ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_HIDE);
            return;
        }
        // The same start, keeping the process so the next recording can wait
        // until the conversion has finished with the capture file.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_HIDE;
        if (ShellExecuteExW(&info) && info.hProcess)
            conversions_.push_back(info.hProcess);
    }

    // Windows keeps a file that a program reads from being deleted, but not
    // from being rewritten: a conversion needs its file until it ends.
    bool converting(const std::string&) override
    {
        std::erase_if(conversions_, [](HANDLE h) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
                return false;
            CloseHandle(h);
            return true;
        });
        return !conversions_.empty();
    }

    // StopProg: ffmpeg started from the program folder runs in a console
    // window titled with its own full path; "q" asks it to finish its files.
    void stop(const std::string& p, ProgRole) override
    {
        std::string title = windows_folder_of(windows_program_path()) + p + ".exe";
        log("find wintitle:" + title);
        HWND window = FindWindowW(nullptr, wide_from_utf8(title).c_str());
        if (!window)
            return;
        log("find 1!" + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
        PostMessageW(window, WM_CHAR, 113, 0);
    }

    // KillProg
    void kill(const std::string& p, ProgRole) override { killexe(p + ".exe"); }

    // OpenHelpFile
    void open_document(const std::string& docs) override
    {
        log(docs);
        ShellExecuteW(nullptr, L"open", wide_from_utf8(docs).c_str(), nullptr, nullptr, SW_SHOW);
    }

    void open_folder(const std::string& folder) override
    {
        ShellExecuteW(nullptr, L"open", wide_from_utf8(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

private:
    std::vector<HANDLE> conversions_;
};
}  // namespace

std::unique_ptr<ProcessControl> make_system_process_control() { return std::make_unique<WindowsProcesses>(); }
