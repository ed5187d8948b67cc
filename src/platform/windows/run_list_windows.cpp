#include "platform/windows/run_list_windows.h"

#include "platform/windows/processes_windows.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <sstream>
#include <utility>

namespace {
// The first word of the line that says a listed process writes an mp4.
constexpr const char* mp4_mark = "mp4";
}  // namespace

std::string run_list_text(const std::vector<ListedProcess>& processes)
{
    std::string text;
    for (const ListedProcess& p : processes) {
        const std::string process = std::to_string(p.pid) + " " + std::to_string(p.started);
        text += process + " " + role_name(p.role) + " " + p.stem + "\r\n";
        if (p.writes_file)
            text += std::string(mp4_mark) + " " + process + "\r\n";
    }
    return text;
}

std::vector<ListedProcess> run_list_from_text(const std::string& text)
{
    std::vector<ListedProcess> processes;
    std::vector<std::pair<unsigned long, unsigned long long>> writing;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        if (line.rfind(std::string(mp4_mark) + " ", 0) == 0) {
            std::string mark;
            unsigned long pid = 0;
            unsigned long long started = 0;
            if (fields >> mark >> pid >> started)
                writing.emplace_back(pid, started);
            continue;
        }
        ListedProcess p;
        std::string role;
        if (!(fields >> p.pid >> p.started >> role) || p.pid == 0)
            continue;
        fields.get();  // the blank before the stem, which may hold blanks itself
        std::getline(fields, p.stem);
        if (p.stem.empty())
            continue;
        for (ProgRole r : {ProgRole::Encoder, ProgRole::Player, ProgRole::Recorder, ProgRole::Converter})
            if (role == role_name(r))
                p.role = r;
        processes.push_back(p);
    }
    for (ListedProcess& p : processes)
        p.writes_file = std::find(writing.begin(), writing.end(), std::make_pair(p.pid, p.started)) != writing.end();
    return processes;
}

std::wstring windows_runs_folder()
{
    wchar_t temp[MAX_PATH + 1] = L"";
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH)
        return {};
    return std::wstring(temp, n) + L"orvanta-runs\\";
}

namespace {
// The whole file; nothing when it cannot be opened or read to its end.
std::optional<std::string> read_whole(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    bool read = true;
    while ((read = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    if (!read)
        return std::nullopt;
    return bytes;
}

// A list's file name: "<pid>-<started>-<n>.run", the run's process and
// which of its lists (one per ProcessControl) it is.
bool run_of_file_name(const std::wstring& name, unsigned long& pid, unsigned long long& started)
{
    std::wistringstream fields(name);
    wchar_t dash1 = 0, dash2 = 0;
    unsigned long n = 0;
    return bool(fields >> pid >> dash1 >> started >> dash2 >> n) && dash1 == L'-' && dash2 == L'-';
}

bool run_alive(unsigned long pid, unsigned long long started)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!process)
        return false;
    // An ended process can still be opened for a moment; one that got the
    // id later started later.
    const bool alive = process_start_time(process) == started && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}
}  // namespace

RunList::RunList(std::wstring folder) : folder_(std::move(folder))
{
    static std::atomic<unsigned> lists{0};
    // Without a temporary folder no list is kept: nothing lands in the
    // working folder instead.
    if (folder_.empty())
        return;
    CreateDirectoryW(folder_.c_str(), nullptr);
    own_file_ = folder_ + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(process_start_time(GetCurrentProcess())) + L"-" + std::to_wstring(++lists) + L".run";
}

void RunList::write(const std::vector<ListedProcess>& processes) const
{
    if (own_file_.empty())
        return;
    if (processes.empty()) {
        DeleteFileW(own_file_.c_str());
        return;
    }
    // Written aside and renamed, so that another run never reads half a list.
    const std::string text = run_list_text(processes);
    const std::wstring aside = own_file_ + L".part";
    auto create_aside = [&] {
        return CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = create_aside();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        // A cleaner of the temporary folder removed the folder during the run:
        // made again, it keeps listing what this run starts.
        CreateDirectoryW(folder_.c_str(), nullptr);
        file = create_aside();
    }
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    const bool whole = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    if (!whole || !MoveFileExW(aside.c_str(), own_file_.c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(aside.c_str());
}

std::vector<ListedProcess> RunList::take_ended_runs() const
{
    std::vector<ListedProcess> taken;
    if (folder_.empty())
        return taken;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder_ + L"*.run").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return taken;
    do {
        const std::wstring path = folder_ + found.cFileName;
        unsigned long pid = 0;
        unsigned long long started = 0;
        if (path == own_file_ || !run_of_file_name(found.cFileName, pid, started) || run_alive(pid, started))
            continue;
        // A list that cannot be read now (another program holds it open) is
        // left for a later run: removed unread, what it lists would never end.
        const std::optional<std::string> text = read_whole(path);
        if (!text)
            continue;
        for (const ListedProcess& p : run_list_from_text(*text))
            taken.push_back(p);
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return taken;
}
