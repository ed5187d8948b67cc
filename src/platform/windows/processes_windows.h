#pragma once
// How the Windows build starts, finds and ends other programs. The main
// window reaches these through ProcessControl (make_system_process_control);
// the pieces are free functions so that each can be checked on its own.
//
// The control keeps every program it starts by its process. A stop or kill
// reaches only those (and what runs that ended without closing left behind,
// see run_list_windows.h): never what another open run started, never a
// conversion. The "q" of a stop goes to the console of the very process it
// is for, not to a window found by its title: an encoder and a conversion
// are the same ffmpeg.exe, and their console windows carry the same title.
#include <cstdint>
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

// The process list by name, whoever started the processes. The control's
// kill does not use these: it ends only what the run started.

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

// The moment a process started (its creation time in 100 ns steps), 0 when
// it cannot be read. With the id it tells a process from a later one that
// got the same id.
unsigned long long process_start_time(void* process);

// Starts a command line as RunProg does (logging its two parts, hidden) and
// waits for its program to end, for at most `wait_ms`: true when it ended
// with exit code 0, or still runs when the wait is over (logged as such:
// the line is taken as under way); false when it could not be started (the
// shell shows no box of its own then) or ended with another exit code.
bool run_line_to_end(const std::string& prog, unsigned long wait_ms,
                     const std::function<void(const std::string&)>& log);

// How long the Windows build's run_to_end (the shut-down line's way) holds
// the window at most: less than the five seconds after which Windows takes
// a window that handles nothing for hung.
constexpr unsigned long run_to_end_wait_ms = 4000;

// Asks process `pid` to quit with "q", as a user typing it would: into its
// console when it has one (this program has none of its own and joins that
// console for a moment), else as the character "q" posted to its top-level
// window. True once asked; `window` is then the console's or that window's
// handle. False while the process has neither yet (it has only just started).
bool ask_process_to_quit(unsigned long pid, std::uintptr_t& window);

// Which other program holds `file` open for writing: "process N" when the
// system can name it, "another program" when it cannot; empty when nobody
// writes to it (or the file does not exist). It is asked before this
// program's own capture opens the file, so a holder that cannot be named is
// another's.
std::string windows_writer_of(const std::string& file);
