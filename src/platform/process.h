#pragma once
// The one seam through which the program reaches other programs. The main
// window's RunProg, StopProg, KillProg and OpenHelpFile hand their work to the
// ProcessControl installed for the run; tests install a recording stand-in so
// that no test ever shuts a machine down or signals a process it did not start.
#include <functional>
#include <memory>
#include <string>

// Which of this program's own children a stop or kill is meant for. The
// encoder of a demonstration, the sound recorder and the players are kept
// apart, so stopping one never ends another. A conversion turns a finished
// recording into its mp3 and ends by itself: no stop or kill, not even one
// for any role, ever cuts it short.
enum class ProgRole { Any, Encoder, Player, Recorder, Converter, Other };

// The word that marks a role where a build keeps it (Linux: in the started
// program's environment; Windows: in the run's list): "encoder", "player",
// "recorder", "converter", "other" ("other" also for Any).
inline const char* role_name(ProgRole role)
{
    switch (role) {
    case ProgRole::Encoder: return "encoder";
    case ProgRole::Player: return "player";
    case ProgRole::Recorder: return "recorder";
    case ProgRole::Converter: return "converter";
    case ProgRole::Any:
    case ProgRole::Other: break;
    }
    return "other";
}

// How long a stopped program that writes an mp4 file (the encoder of a
// recorded demonstration) is given to end, before it is killed. Asked to
// quit, it still encodes the frames it holds (tens of them, and more on a
// machine too busy to keep up) and then writes the file's index; killed
// before, the whole recording is lost. Other programs have their build's
// short grace.
inline constexpr int finish_file_grace_ms = 3 * 60 * 1000;

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Runs a whole command line the build's way (Linux: the shell, waited for;
    // Windows: the shell, hidden, not waited for). `role` marks what it starts.
    virtual void run(const std::string& line, ProgRole role) = 0;
    // Runs a line whose outcome matters (the shut-down) and says whether it
    // did its work: false when the build learns that it failed (Linux: the
    // shell's status is not 0; Windows: the program could not be started or
    // its exit code is not 0). A build that does not wait says true.
    virtual bool run_to_end(const std::string& line, ProgRole role)
    {
        run(line, role);
        return true;
    }
    // Asks the programs of that name (and role) started by this program to quit.
    // A build that confirms the stop keeps watching them (settle_stops).
    virtual void stop(const std::string& name, ProgRole role) = 0;
    // Ends the programs of that name (and role) started by this program.
    virtual void kill(const std::string& name, ProgRole role) = 0;
    // Opens a document with the desktop's viewer, without waiting.
    virtual void open_document(const std::string& path) = 0;
    // Opens a folder with the desktop's file manager, without waiting.
    virtual void open_folder(const std::string& path) = 0;

    // Carries on the stops still under way: a program that has not obeyed
    // its stop within a grace is ended. True while any is still running.
    virtual bool settle_stops() { return false; }
    // True while every stop still under way waits only for programs that
    // have been asked to quit and are finishing their files: they need
    // nothing more from the window, and end by themselves (or are ended
    // when their grace is over) as long as settle_stops goes on.
    virtual bool stops_only_finish_files() { return false; }
    // True while any conversion this program started has not ended yet.
    virtual bool conversions_running() { return false; }
    // Which other program writes into `file` (for the log); empty when none
    // does, so the file is free to be deleted and written anew.
    virtual std::string writer_of(const std::string& file) { (void)file; return {}; }
    // Stops what runs of this program that ended without closing left behind.
    virtual void end_leftovers() {}

    // A conversion whose end the program follows: the command line of one
    // program, started like run(line, ProgRole::Converter) as a program that
    // runs on to its end even after this program has ended, but with a
    // number by which conversion_end() tells how it ended. 0 when the build
    // cannot follow it.
    virtual long start_conversion(const std::string& line)
    {
        run(line, ProgRole::Converter);
        return 0;
    }
    enum class ConversionEnd { Running, Succeeded, Failed, Unknown };
    // Running while conversion `id` runs; then, once, whether its program
    // ended with success (exit status 0); Unknown for a number it does not
    // follow (or no longer: the end is told only once).
    virtual ConversionEnd conversion_end(long id)
    {
        (void)id;
        return ConversionEnd::Unknown;
    }

    // Where the build's own log lines go (the Windows build logs what it starts).
    void set_log(std::function<void(const std::string&)> log) { log_ = std::move(log); }

protected:
    void log(const std::string& line) const
    {
        if (log_)
            log_(line);
    }

private:
    std::function<void(const std::string&)> log_;
};

// The build's real implementation.
std::unique_ptr<ProcessControl> make_system_process_control();
