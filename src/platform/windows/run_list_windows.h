#pragma once
// Each run of the program keeps a list of the encoders, players and recorders
// it started in a small file of its own in the user's temporary folder
// ("orvanta-runs"). A run that ends without closing (killed, crashed) cannot
// stop them; a later run finds its list, sees that the run is gone, and
// takes over what still runs of it. A run that is still open is never taken
// from. Conversions are not listed: nothing ever stops them.
//
// A process is named by its id and the moment it started, so that a later
// process that got the same id is never taken for it. The list also says
// which of them writes an mp4 file (an encoder recording a demonstration):
// taken over, it gets the time to finish its file that the run's own stop
// would have given it.
#include "platform/process.h"

#include <string>
#include <vector>

struct ListedProcess {
    unsigned long pid = 0;
    unsigned long long started = 0;  // creation time, in 100 ns steps
    ProgRole role = ProgRole::Other;
    std::string stem;                // the program's file name without ".exe"
    bool writes_file = false;        // it writes an mp4: finish_file_grace_ms after a stop
};

// One line per process: "<pid> <started> <role> <stem>"; one that writes an
// mp4 file has a second line, "mp4 <pid> <started>". Lists of earlier
// versions have no such lines (their encoders get the short grace), and
// earlier versions skip them as lines that do not read.
std::string run_list_text(const std::vector<ListedProcess>& processes);
// The processes of a list's text; lines that do not read are skipped.
std::vector<ListedProcess> run_list_from_text(const std::string& text);

// The folder the runs keep their lists in: the temporary folder's "orvanta-runs".
std::wstring windows_runs_folder();

class RunList {
public:
    // This run's list in `folder` (created when missing).
    explicit RunList(std::wstring folder = windows_runs_folder());

    // Replaces this run's list; an empty one removes its file. A folder that
    // has gone since (a cleaner of the temporary folder) is made again.
    void write(const std::vector<ListedProcess>& processes) const;

    // The lists of runs that have ended, their files removed: the caller
    // takes over what they started (only what still runs is of use to it).
    // A list that cannot be read now stays for a later run.
    std::vector<ListedProcess> take_ended_runs() const;

private:
    std::wstring folder_;
    std::wstring own_file_;
};
