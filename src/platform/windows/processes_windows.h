#pragma once
// How the Windows build starts, finds and ends other programs. The main
// window reaches these through ProcessControl (make_system_process_control);
// the pieces are free functions so that each can be checked on its own.
#include <functional>
#include <string>

// A command line as RunProg hands it to the shell: split at the first blank.
struct RunLine {
    std::string program;     // the text before the first blank (the whole line without one)
    std::string parameters;  // the text after it, unchanged
};
RunLine split_run_line(const std::string& prog);

// The file name of a command line's program part without ".exe" (any case):
// what StopProg names it by ("ffmpeg" for "C:\tools\ffmpeg.exe").
std::string program_stem(const std::string& program);

// The text without leading and trailing characters up to U+0020 (blanks and
// control characters), as the shell is given the parameters.
std::string trim_blanks_and_controls(const std::string& text);

// The process match rule: after upper-casing a to z only, the file-name part
// of the entry's executable name or the whole of it equals the wanted name.
bool process_name_matches(const std::wstring& entry_exe, const std::wstring& wanted);

// True when a process in the system's process list matches ExeFileName.
bool CheckTask(const std::string& ExeFileName);

// Terminates (exit code 0) every process that matches AFileName; results are
// not looked at.
void EndProcess(const std::string& AFileName);

// A process that survives termination (another user's, a protected one) keeps
// matching; killexe gives up after this many passes. With the pause between
// passes the give-up costs about half a second of the GUI thread, which also
// gives a terminated process time to leave the process list.
inline constexpr int killexe_max_passes = 20;
inline constexpr int killexe_pause_ms = 25;

// While CheckTask(exename) holds, ends its processes twice, for at most
// max_passes passes. Returns the number of passes made (0: none was running).
int killexe(const std::string& exename, int max_passes = killexe_max_passes, int pause_ms = killexe_pause_ms,
            const std::function<void(const std::string&)>& end_process = EndProcess);
