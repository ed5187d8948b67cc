#include "platform/windows/processes_windows.h"

#include "platform/process.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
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

std::string program_stem(const std::string& program)
{
    const auto cut = program.find_last_of("\\/:");
    std::string stem = cut == std::string::npos ? program : program.substr(cut + 1);
    if (stem.size() > 4) {
        std::string ext = stem.substr(stem.size() - 4);
        for (auto& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (ext == ".exe")
            stem.resize(stem.size() - 4);
    }
    return stem;
}

namespace {
bool same_name(const std::string& a, const std::string& b)
{
    return upper_a_to_z(wide_from_utf8(a)) == upper_a_to_z(wide_from_utf8(b));
}

// Stopping goes by window title, killing by executable name. The encoder,
// the players and the conversions are also kept by their process, so that a
// stop can make sure its program ended and a recording can wait for the
// conversion of the one before.
class WindowsProcesses : public ProcessControl {
public:
    ~WindowsProcesses() override
    {
        for (const Started& s : started_)
            CloseHandle(s.process);
    }

    // RunProg
    void run(const std::string& prog, ProgRole role) override
    {
        RunLine line = split_run_line(prog);
        log(line.program);
        log(line.parameters);
        std::wstring file = wide_from_utf8(line.program);
        std::wstring parameters = wide_from_utf8(trim_blanks_and_controls(line.parameters));
        if (role == ProgRole::Other || role == ProgRole::Any) {
            ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_HIDE);
            return;
        }
        // The same start, keeping the process.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_HIDE;
        if (ShellExecuteExW(&info) && info.hProcess)
            started_.push_back({info.hProcess, program_stem(line.program), role});
    }

    // Windows keeps a file that a program reads from being deleted, but not
    // from being rewritten: a conversion needs its file until it ends.
    bool converting(const std::string&) override
    {
        forget_ended();
        return std::any_of(started_.begin(), started_.end(),
                           [](const Started& s) { return s.role == ProgRole::Converter; });
    }

    // StopProg: ffmpeg started from the program folder runs in a console
    // window titled with its own full path; "q" asks it to finish its files.
    // A program started a moment ago may not have its window yet: the stop
    // goes on looking (settle_stops), and ends it after the grace.
    void stop(const std::string& p, ProgRole role) override
    {
        std::string title = windows_folder_of(windows_program_path()) + p + ".exe";
        log("find wintitle:" + title);
        const bool posted = post_q(title);
        stops_.push_back({p, role, title, GetTickCount64(), posted});
        settle_stops();
    }

    bool settle_stops() override
    {
        forget_ended();
        const ULONGLONG now = GetTickCount64();
        std::erase_if(stops_, [&](Stop& stop) {
            bool left = false;
            for (const Started& s : started_) {
                if (!same_name(s.stem, stop.name) || !role_matches(s.role, stop.role))
                    continue;
                left = true;
                if (!stop.posted)
                    stop.posted = post_q(stop.title);
                if (now - stop.asked >= stop_grace_ms) {
                    log("StopProg " + stop.name + ": " + std::to_string(GetProcessId(s.process)) +
                        " did not end within " + std::to_string(stop_grace_ms) + " ms; ended");
                    TerminateProcess(s.process, 0);
                }
            }
            return !left;
        });
        return !stops_.empty();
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
    // How long a stopped program has to end (an encoder finishing its mp4 file
    // needs a moment) before it is ended.
    static constexpr ULONGLONG stop_grace_ms = 2000;

    struct Started {
        HANDLE process;
        std::string stem;   // the program's file name without ".exe"
        ProgRole role;
    };
    struct Stop {
        std::string name;
        ProgRole role;
        std::string title;
        ULONGLONG asked;
        bool posted;
    };

    static bool role_matches(ProgRole started, ProgRole asked)
    {
        return asked == ProgRole::Any ? started != ProgRole::Converter : started == asked;
    }

    bool post_q(const std::string& title)
    {
        HWND window = FindWindowW(nullptr, wide_from_utf8(title).c_str());
        if (!window)
            return false;
        log("find 1!" + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
        PostMessageW(window, WM_CHAR, 113, 0);
        return true;
    }

    void forget_ended()
    {
        std::erase_if(started_, [](const Started& s) {
            if (WaitForSingleObject(s.process, 0) == WAIT_TIMEOUT)
                return false;
            CloseHandle(s.process);
            return true;
        });
    }

    std::vector<Started> started_;
    std::vector<Stop> stops_;
};
}  // namespace

std::unique_ptr<ProcessControl> make_system_process_control() { return std::make_unique<WindowsProcesses>(); }
