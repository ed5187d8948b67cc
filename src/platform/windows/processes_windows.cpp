#include "platform/windows/processes_windows.h"

#include "core/command_lines.h"
#include "platform/process.h"
#include "platform/windows/run_list_windows.h"
#include "platform/windows/system_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <restartmanager.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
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

unsigned long long process_start_time(void* process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

namespace {
BOOL WINAPI ignore_console_events(DWORD) { return TRUE; }

enum class Typed { Yes, NoConsole, NotYet };

// Types "q" into the console of process `pid`. This program, a windows
// program without a console, joins that console for the moment it takes to
// write the key press into its input, where the program reads it as typed.
Typed type_q_into_console(DWORD pid, HWND& window)
{
    // Joining a console gives this program that console's standard handles.
    const HANDLE std_in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE std_out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE std_err = GetStdHandle(STD_ERROR_HANDLE);
    if (!AttachConsole(pid)) {
        // ERROR_INVALID_HANDLE: it has no console (a windows program, or one
        // that has not got its console yet); ERROR_ACCESS_DENIED: this
        // program has a console of its own and cannot join another. Its
        // window may then take the "q"; any other failure: ask again later.
        const DWORD error = GetLastError();
        return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED ? Typed::NoConsole : Typed::NotYet;
    }
    // A Ctrl+C or close event of that console is not this program's.
    SetConsoleCtrlHandler(ignore_console_events, TRUE);
    Typed typed = Typed::NotYet;
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input != INVALID_HANDLE_VALUE) {
        INPUT_RECORD keys[2]{};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& key = keys[i].Event.KeyEvent;
            key.bKeyDown = i == 0;
            key.wRepeatCount = 1;
            key.wVirtualKeyCode = 'Q';
            key.wVirtualScanCode = WORD(MapVirtualKeyW('Q', MAPVK_VK_TO_VSC));
            key.uChar.UnicodeChar = L'q';
        }
        DWORD written = 0;
        if (WriteConsoleInputW(input, keys, 2, &written) && written == 2) {
            typed = Typed::Yes;
            window = GetConsoleWindow();
        }
        CloseHandle(input);
    }
    FreeConsole();
    SetConsoleCtrlHandler(ignore_console_events, FALSE);
    SetStdHandle(STD_INPUT_HANDLE, std_in);
    SetStdHandle(STD_OUTPUT_HANDLE, std_out);
    SetStdHandle(STD_ERROR_HANDLE, std_err);
    return typed;
}

// The first top-level window of process `pid` that is its own (not owned by
// another, not the system's input-method window).
HWND main_window_of(DWORD pid)
{
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s.pid || GetWindow(window, GW_OWNER))
                return TRUE;
            wchar_t cls[32] = L"";
            GetClassNameW(window, cls, 32);
            if (std::wstring(cls) == L"IME" || std::wstring(cls) == L"MSCTFIME UI")
                return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
}  // namespace

bool ask_process_to_quit(unsigned long pid, std::uintptr_t& window)
{
    HWND to = nullptr;
    switch (type_q_into_console(pid, to)) {
    case Typed::Yes:
        window = reinterpret_cast<std::uintptr_t>(to);
        return true;
    case Typed::NotYet:
        return false;
    case Typed::NoConsole:
        break;
    }
    to = main_window_of(pid);
    if (!to)
        return false;
    PostMessageW(to, WM_CHAR, 113, 0);
    window = reinterpret_cast<std::uintptr_t>(to);
    return true;
}

bool run_line_to_end(const std::string& prog, unsigned long wait_ms,
                     const std::function<void(const std::string&)>& log)
{
    const RunLine line = split_run_line(prog);
    log(line.program);
    log(line.parameters);
    const std::wstring file = wide_from_utf8(line.program);
    const std::wstring parameters = wide_from_utf8(trim_blanks_and_controls(line.parameters));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No box of the shell's for a program it cannot find: the wait below is
    // all that holds the window.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info))
        return false;
    if (!info.hProcess)
        return true;   // no process of its own (the shell handed the line on): its outcome is not known
    const DWORD waited = WaitForSingleObject(info.hProcess, DWORD(wait_ms));
    DWORD code = 1;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    if (!ended)
        log(line.program + " still running after " + std::to_string(wait_ms) + " ms: taken as under way");
    return !ended || code == 0;
}

std::string windows_writer_of(const std::string& file)
{
    const std::wstring path = wide_from_utf8(file);
    // Reading while nobody may write: refused for as long as some program
    // holds the file open for writing (or for itself alone).
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return {};
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION)
        return {};
    // The restart manager names the programs that have the file open.
    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = L"";
    DWORD other = 0;
    bool named_self = false;
    if (RmStartSession(&session, 0, key) == ERROR_SUCCESS) {
        LPCWSTR files[] = {path.c_str()};
        RM_PROCESS_INFO holders[16]{};
        UINT needed = 0, count = 16;
        DWORD reasons = 0;
        if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
            RmGetList(session, &needed, &count, holders, &reasons) == ERROR_SUCCESS) {
            for (UINT i = 0; i < count && i < 16; ++i) {
                const DWORD pid = holders[i].Process.dwProcessId;
                if (pid == GetCurrentProcessId())
                    named_self = true;
                else if (!other)
                    other = pid;
            }
        }
        RmEndSession(session);
    }
    if (other)
        return "process " + std::to_string(other);
    return named_self ? std::string() : std::string("another program");
}

namespace {
bool same_name(const std::string& a, const std::string& b)
{
    return upper_a_to_z(wide_from_utf8(a)) == upper_a_to_z(wide_from_utf8(b));
}

// A program this run started, or took over from a run that ended, kept by
// its process handle: its id cannot go to another process while it is held.
struct Child {
    HANDLE process = nullptr;
    DWORD pid = 0;
    unsigned long long started = 0;
    std::string stem;  // the program's file name without ".exe"
    ProgRole role = ProgRole::Other;
    bool writes_file = false;   // it writes an mp4: finish_file_grace_ms after a stop

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (process)
            CloseHandle(process);
    }
    bool running() const { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
};

class WindowsProcesses : public ProcessControl {
public:
    ~WindowsProcesses() override
    {
        // What still runs stays on the list, for a later run to end.
        forget_ended();
        write_list();
    }

    // RunProg
    void run(const std::string& prog, ProgRole role) override { start(prog, role); }

    // The shut-down line: its exit code tells whether the system refused it
    // (a user without the right to shut down). Windows' shutdown only asks
    // the system to go down and ends at once; one still running after the
    // bound is taken as under way.
    bool run_to_end(const std::string& prog, ProgRole) override
    {
        return run_line_to_end(prog, run_to_end_wait_ms, [this](const std::string& line) { log(line); });
    }

    // The same start as RunProg's (the same log lines, the same hidden
    // program); the process is kept until its end has been asked for.
    long start_conversion(const std::string& prog) override
    {
        const std::shared_ptr<Child> child = start(prog, ProgRole::Converter);
        if (!child)
            return 0;
        conversions_[++last_conversion_] = child;
        return last_conversion_;
    }

    ConversionEnd conversion_end(long id) override
    {
        const auto it = conversions_.find(id);
        if (it == conversions_.end())
            return ConversionEnd::Unknown;
        if (it->second->running())
            return ConversionEnd::Running;
        DWORD code = 1;
        const bool read = GetExitCodeProcess(it->second->process, &code);
        conversions_.erase(it);
        if (!read)
            return ConversionEnd::Unknown;
        return code == 0 ? ConversionEnd::Succeeded : ConversionEnd::Failed;
    }

private:
    std::shared_ptr<Child> start(const std::string& prog, ProgRole role)
    {
        RunLine line = split_run_line(prog);
        log(line.program);
        log(line.parameters);
        std::wstring file = wide_from_utf8(line.program);
        std::wstring parameters = wide_from_utf8(trim_blanks_and_controls(line.parameters));
        if (role == ProgRole::Other || role == ProgRole::Any) {
            ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_HIDE);
            return nullptr;
        }
        // The same start, keeping the process.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = SW_HIDE;
        if (!ShellExecuteExW(&info) || !info.hProcess)
            return nullptr;
        auto child = std::make_shared<Child>();
        child->process = info.hProcess;
        child->pid = GetProcessId(info.hProcess);
        child->started = process_start_time(info.hProcess);
        child->stem = program_stem(line.program);
        child->role = role;
        child->writes_file = writes_mp4(line.parameters);
        children_.push_back(child);
        if (role != ProgRole::Converter) {
            forget_ended();
            write_list();
        }
        return child;
    }

public:

    bool conversions_running() override
    {
        forget_ended();
        return std::any_of(children_.begin(), children_.end(),
                           [](const auto& c) { return c->role == ProgRole::Converter; });
    }

    std::string writer_of(const std::string& file) override { return windows_writer_of(file); }

    // StopProg: "q" asks ffmpeg to finish its files. The log names the title
    // of the console window of an ffmpeg started from the program folder,
    // then the window of each program the "q" went to. A program started a
    // moment ago may not have its console yet: the stop goes on asking
    // (settle_stops), and ends it after the grace.
    void stop(const std::string& p, ProgRole role) override
    {
        take_over_ended_runs();
        log("find wintitle:" + windows_folder_of(windows_program_path()) + p + ".exe");
        for (const auto& child : children_)
            if (same_name(child->stem, p) && role_matches(child->role, role))
                watch(child, p, true);
        settle_stops();
    }

    bool settle_stops() override
    {
        const ULONGLONG now = GetTickCount64();
        std::erase_if(stops_, [&](Stop& stop) {
            if (!stop.child->running())
                return true;
            std::uintptr_t window = 0;
            if (!stop.asked && ask_process_to_quit(stop.child->pid, window)) {
                stop.asked = true;
                if (stop.log_window)
                    log("find 1!" + std::to_string(window));
            }
            const ULONGLONG grace = stop.child->writes_file ? ULONGLONG(finish_file_grace_ms) : stop_grace_ms;
            if (!stop.ended && now - stop.since >= grace) {
                log("StopProg " + stop.name + ": " + std::to_string(stop.child->pid) +
                    (stop.child->writes_file ? " did not finish its mp4 file within " : " did not end within ") +
                    std::to_string(grace) + " ms; ended");
                TerminateProcess(stop.child->process, 0);
                stop.ended = true;
            }
            return false;
        });
        forget_ended();
        return !stops_.empty();
    }

    bool stops_only_finish_files() override
    {
        return !stops_.empty() && std::all_of(stops_.begin(), stops_.end(), [](const Stop& stop) {
            return stop.asked && stop.child->writes_file && !stop.ended;
        });
    }

    // KillProg: ends this run's programs of that name at once and waits a
    // moment for them to be gone.
    void kill(const std::string& p, ProgRole role) override
    {
        take_over_ended_runs();
        std::vector<HANDLE> ending;
        for (const auto& child : children_) {
            if (!same_name(child->stem, p) || !role_matches(child->role, role) || !child->running())
                continue;
            TerminateProcess(child->process, 0);
            ending.push_back(child->process);
        }
        const ULONGLONG asked = GetTickCount64();
        const ULONGLONG bound = ULONGLONG(killexe_max_passes) * killexe_pause_ms;
        for (HANDLE process : ending) {
            const ULONGLONG waited = GetTickCount64() - asked;
            WaitForSingleObject(process, DWORD(waited < bound ? bound - waited : 0));
        }
        forget_ended();
    }

    // What runs that ended without closing left running is asked to quit
    // like a stop's programs, and ended after the grace.
    void end_leftovers() override
    {
        for (const auto& child : take_over_ended_runs())
            watch(child, child->stem, false);
        settle_stops();
    }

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
    // How long a stopped program has to end before it is ended; one that
    // writes an mp4 file has finish_file_grace_ms.
    static constexpr ULONGLONG stop_grace_ms = 2000;

    struct Stop {
        std::shared_ptr<Child> child;
        std::string name;   // as the stop named it, for the log
        ULONGLONG since;
        bool log_window;    // a StopProg logs the window its "q" went to
        bool asked = false;
        bool ended = false;
    };

    // A conversion is never stopped, not even by a stop for any role.
    static bool role_matches(ProgRole started, ProgRole asked)
    {
        return asked == ProgRole::Any ? started != ProgRole::Converter : started == asked;
    }

    void watch(const std::shared_ptr<Child>& child, const std::string& name, bool log_window)
    {
        if (!child->running() ||
            std::any_of(stops_.begin(), stops_.end(), [&](const Stop& s) { return s.child == child; }))
            return;
        stops_.push_back({child, name, GetTickCount64(), log_window});
    }

    // Takes over what still runs of the runs that ended without closing;
    // returns what was taken.
    std::vector<std::shared_ptr<Child>> take_over_ended_runs()
    {
        std::vector<std::shared_ptr<Child>> taken;
        for (const ListedProcess& listed : list_.take_ended_runs()) {
            if (listed.role == ProgRole::Converter || listed.role == ProgRole::Other)
                continue;
            HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                         listed.pid);
            if (!process)
                continue;
            auto child = std::make_shared<Child>();
            child->process = process;
            child->pid = listed.pid;
            child->started = process_start_time(process);
            child->stem = listed.stem;
            child->role = listed.role;
            child->writes_file = listed.writes_file;
            // A process that got the id later is somebody else's.
            if (child->started != listed.started || !child->running())
                continue;
            const bool known = std::any_of(children_.begin(), children_.end(), [&](const auto& c) {
                return c->pid == child->pid && c->started == child->started;
            });
            if (known)
                continue;
            children_.push_back(child);
            taken.push_back(child);
        }
        if (!taken.empty())
            write_list();
        return taken;
    }

    void forget_ended()
    {
        std::erase_if(children_, [](const auto& c) { return !c->running(); });
    }

    void write_list() const
    {
        std::vector<ListedProcess> listed;
        for (const auto& c : children_)
            if (c->role != ProgRole::Converter)
                listed.push_back({c->pid, c->started, c->role, c->stem, c->writes_file});
        list_.write(listed);
    }

    RunList list_;
    std::vector<std::shared_ptr<Child>> children_;
    // Conversions started by start_conversion whose end is still to be told.
    std::map<long, std::shared_ptr<Child>> conversions_;
    long last_conversion_ = 0;
    std::vector<Stop> stops_;
};
}  // namespace

std::unique_ptr<ProcessControl> make_system_process_control() { return std::make_unique<WindowsProcesses>(); }
