// The Linux process layer against real processes, inside the sandbox's PID
// namespace: stopping and killing reach only this program's own processes of
// exactly the name and role asked for; what a line starts holds nothing of
// this program's and has a session of its own; only a process that records
// into the capture file is taken for its writer.
#include "core/search_path.h"
#include "platform/linux/process_linux.h"
#include "sandbox.h"
#include "system_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The whole file; empty when it cannot be read (a process under /proc that
// ends or executes meanwhile).
std::string read_file(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, size_t(n));
    ::close(fd);
    return n < 0 ? std::string() : content;
}

// The live process whose command line holds `marker` (0 when there is none).
pid_t find_by_marker(const std::string& marker)
{
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline = read_file(e.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(marker) == std::string::npos)
            continue;
        // A shell whose line names the marker has not become the program yet.
        const std::string comm = read_file(e.path() / "comm");
        if (comm == "sh\n" || comm == "dash\n" || comm == "bash\n" || comm == "nohup\n")
            continue;
        const std::string stat = read_file(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            continue;
        const pid_t pid = std::stoi(name);
        if (pid != ::getpid())
            return pid;
    }
    return 0;
}

// True once a sleeper has started up and sleeps: the files its start opens
// for a moment (libraries, locale) are closed again.
bool asleep(pid_t pid)
{
    const std::string wchan = read_file("/proc/" + std::to_string(pid) + "/wchan");
    return wchan.find("pause") != std::string::npos || wchan.find("sleep") != std::string::npos;
}

bool alive(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Polls for a change another process makes, until it has happened; the
// bound only keeps a test that fails from hanging, and is no measurement.
template <class F> bool eventually(F f)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

pid_t wait_for_marker(const std::string& marker)
{
    pid_t pid = 0;
    eventually([&] { return (pid = find_by_marker(marker)) != 0; });
    return pid;
}

// A real ffmpeg that runs until it is interrupted; `rate` tells them apart.
std::string ffmpeg_line(int rate)
{
    return "ffmpeg -nostdin -loglevel quiet -re -f lavfi -i anullsrc=r=" + std::to_string(rate) +
           " -f null - >/dev/null 2>&1";
}
std::string marker_of(int rate) { return "anullsrc=r=" + std::to_string(rate); }

class LinuxProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SANDBOX();
        dir = fs::temp_directory_path() / ("orvanta-proc-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
        control = make_system_process_control();
    }
    void TearDown() override
    {
        // A test that failed half-way leaves nothing running for the next,
        // not even a process still dying of its kill.
        std::vector<pid_t> ending = linux_processes::run_processes();
        ending.insert(ending.end(), started.begin(), started.end());
        for (pid_t pid : ending)
            if (pid > 0)
                ::kill(pid, SIGKILL);
        eventually([&] { return std::none_of(ending.begin(), ending.end(), [](pid_t pid) { return pid > 0 && alive(pid); }); });
        for (pid_t pid : children)
            ::waitpid(pid, nullptr, 0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A copy of sleep under another program name: a process named `name`,
    // which runs until it is ended ("<name> infinity <marker>").
    std::string named_sleeper(const std::string& name)
    {
        const fs::path copy = dir / name;
        if (!fs::exists(copy))
            fs::copy_file("/bin/sleep", copy);
        return copy.string();
    }
    pid_t track(pid_t pid)
    {
        started.push_back(pid);
        return pid;
    }
    // Starts a program directly, not through the process layer.
    pid_t spawn_foreign(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
        children.push_back(pid);
        return track(pid);
    }

    fs::path dir;
    std::unique_ptr<ProcessControl> control;
    std::vector<pid_t> started;
    std::vector<pid_t> children;
};

TEST_F(LinuxProcesses, RunWaitsForTheShellAndMarksWhatItStarts)
{
    const fs::path out = dir / "env.txt";
    control->run("echo \"$ORVANTA_OWNER $ORVANTA_ROLE $PATH\" > " + out.string(), ProgRole::Recorder);
    // The shell has returned, so the file is complete. The mark names this
    // run: its process and the moment that process started.
    const std::string mark = linux_processes::owner_mark();
    EXPECT_EQ(mark.rfind(std::to_string(::getpid()) + ".", 0), 0u) << mark;
    EXPECT_EQ(read_file(out), mark + " recorder " + shell_search_path(std::getenv("PATH")) + "\n");
    EXPECT_EQ(std::getenv("ORVANTA_OWNER"), nullptr);
}

TEST_F(LinuxProcesses, ALineTheShellCannotFindIsLogged)
{
    std::vector<std::string> lines;
    control->set_log([&](const std::string& line) { lines.push_back(line); });
    control->run("orvanta-no-such-program now", ProgRole::Other);
    control->run("exit 3", ProgRole::Other);
    control->run("orvanta-no-such-program &:", ProgRole::Other);   // the shell returns before it knows
    EXPECT_EQ(lines, std::vector<std::string>{"not found (127): orvanta-no-such-program now"});
}

// Runs the stops under way until they have ended, for at most ten seconds.
bool settle(ProcessControl& control)
{
    return eventually([&] { return !control.settle_stops(); });
}

TEST_F(LinuxProcesses, AStopRightAfterTheStartStillEndsTheProgramByItsInterrupt)
{
    std::vector<std::string> lines;
    control->set_log([&](const std::string& line) { lines.push_back(line); });
    // A real encoder writing an mp4 file, stopped before it can take interrupts.
    const fs::path mp4 = dir / "demo.mp4";
    control->run("ffmpeg -nostdin -loglevel quiet -re -f lavfi -i testsrc=size=64x48:rate=10 " + mp4.string() +
                     " &:",
                 ProgRole::Encoder);
    control->stop("ffmpeg", ProgRole::Encoder);
    ASSERT_TRUE(settle(*control));
    EXPECT_TRUE(linux_processes::own_processes("ffmpeg", ProgRole::Any).empty());
    EXPECT_TRUE(linux_processes::starting_processes(ProgRole::Any).empty());
    // It obeyed the interrupt: nothing was killed, and its file is complete.
    EXPECT_TRUE(lines.empty()) << lines.front();
    const std::string bytes = read_file(mp4);
    EXPECT_NE(bytes.find("moov"), std::string::npos);
}

TEST_F(LinuxProcesses, AKillRightAfterTheStartStillEndsTheProgram)
{
    // The viewer ended by "off" just after "on" started it: still its shell, or just become itself.
    control->run(named_sleeper("ffplay") + " infinity 120.31 &:", ProgRole::Player);
    control->kill("ffplay", ProgRole::Player);
    EXPECT_TRUE(eventually([] { return linux_processes::starting_processes(ProgRole::Any).empty() &&
                                       linux_processes::own_processes("ffplay", ProgRole::Any).empty(); }));
}

TEST_F(LinuxProcesses, AProgramThatNeverTakesTheInterruptIsKilledAfterTheGrace)
{
    std::vector<std::string> lines;
    control->set_log([&](const std::string& line) { lines.push_back(line); });
    // Started in the background, sleep keeps interrupts ignored for good.
    control->run(named_sleeper("ffplay") + " infinity 120.6 &:", ProgRole::Player);
    const pid_t player = track(wait_for_marker("120.6"));
    ASSERT_GT(player, 0);
    const auto asked = std::chrono::steady_clock::now();
    control->stop("ffplay", ProgRole::Player);
    ASSERT_TRUE(settle(*control));
    EXPECT_FALSE(alive(player));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, linux_processes::stop_grace);
    EXPECT_EQ(lines, std::vector<std::string>{"StopProg ffplay: " + std::to_string(player) +
                                              " still ignored the interrupt after 2000 ms; killed"});
}

TEST_F(LinuxProcesses, AnEncoderWritingAnMp4HasMinutesToFinishItsFileOthersTheShortGrace)
{
    // Stand-ins named ffmpeg that take the interrupt and go on, as an
    // encoder still finishing its files on a busy machine does.
    const fs::path busy = dir / "ffmpeg";
    std::ofstream(busy) << "#!/usr/bin/python3\n"
                           "import signal, time\n"
                           "signal.signal(signal.SIGINT, lambda *_: None)\n"
                           "time.sleep(600)\n";
    fs::permissions(busy, fs::perms::owner_all);
    struct Case {
        std::string outputs;
        std::chrono::milliseconds grace;
        std::string why;
    };
    const Case cases[] = {
        {"-f h264 udp://234.234.234.234:7667 -f mp4 " + (dir / "a.mp4").string(), linux_processes::finish_file_grace,
         "did not finish its mp4 file within 180000 ms of its interrupt"},
        {"-f h264 udp://234.234.234.234:7667", linux_processes::stop_grace, "did not end within 2000 ms of its interrupt"},
        {"-f mp3 " + (dir / "a.mp3").string(), linux_processes::stop_grace, "did not end within 2000 ms of its interrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs);
        linux_processes::run_shell(busy.string() + " " + c.outputs + " &:", ProgRole::Encoder);
        const pid_t encoder = track(wait_for_marker(c.outputs));
        ASSERT_GT(encoder, 0);
        ASSERT_TRUE(eventually([&] { return catches_interrupt(encoder); }));

        std::vector<std::string> lines;
        const auto log = [&](const std::string& line) { lines.push_back(line); };
        linux_processes::StopWatch watch;
        const auto asked = std::chrono::steady_clock::now();
        watch.stop("ffmpeg", ProgRole::Encoder, asked);
        ASSERT_TRUE(watch.settle(log, asked));   // interrupted now
        // Just before its grace is over it is still given time ...
        EXPECT_TRUE(watch.settle(log, asked + c.grace - std::chrono::milliseconds(1)));
        EXPECT_TRUE(alive(encoder));
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(watch.only_finishing_files(), c.grace == linux_processes::finish_file_grace);
        // ... and then it is killed.
        watch.settle(log, asked + c.grace);
        EXPECT_TRUE(eventually([&] { return !alive(encoder); }));
        EXPECT_FALSE(watch.settle(log, asked + c.grace));
        EXPECT_EQ(lines, std::vector<std::string>{"StopProg ffmpeg: " + std::to_string(encoder) + " " + c.why +
                                                  "; killed"});
    }
}

TEST_F(LinuxProcesses, AStopOnlyWatchesWhatRanWhenItWasAsked)
{
    control->run(ffmpeg_line(8010) + " &:", ProgRole::Encoder);
    const pid_t first = track(wait_for_marker(marker_of(8010)));
    ASSERT_GT(first, 0);
    ASSERT_TRUE(eventually([&] { return catches_interrupt(first); }));
    control->stop("ffmpeg", ProgRole::Encoder);
    // A new demonstration started while the stop is still under way.
    control->run(ffmpeg_line(8011) + " &:", ProgRole::Encoder);
    const pid_t second = track(wait_for_marker(marker_of(8011)));
    ASSERT_GT(second, 0);
    ASSERT_TRUE(settle(*control));
    EXPECT_FALSE(alive(first));
    EXPECT_TRUE(alive(second));
}

TEST_F(LinuxProcesses, AConversionIsNeverStoppedAndCountsUntilItEnds)
{
    EXPECT_FALSE(control->conversions_running());
    const std::string ffmpeg = named_sleeper("ffmpeg");
    control->run(ffmpeg + " infinity 120.7 &:", ProgRole::Converter);
    const pid_t waiting = track(wait_for_marker("120.7"));
    ASSERT_GT(waiting, 0);
    EXPECT_TRUE(control->conversions_running());

    // Stops and kills for any role pass conversions by.
    control->stop("ffmpeg", ProgRole::Any);
    control->kill("ffmpeg", ProgRole::Any);
    EXPECT_FALSE(control->settle_stops());
    EXPECT_TRUE(alive(waiting));
    ::kill(waiting, SIGKILL);
    ASSERT_TRUE(eventually([&] { return !alive(waiting); }));
    EXPECT_TRUE(eventually([&] { return !control->conversions_running(); }));
}

TEST_F(LinuxProcesses, AFollowedConversionRunsInASessionOfItsOwnAndTellsOnceHowItEnded)
{
    using End = ProcessControl::ConversionEnd;
    struct Case {
        std::string line;
        End end;
    };
    const Case cases[] = {{"true", End::Succeeded}, {"sh -c 'exit 3'", End::Failed}, {"orvanta-no-such-program", End::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const long id = control->start_conversion(c.line);
        ASSERT_GT(id, 0);
        // A look at the running conversions sees it end without taking how.
        EXPECT_TRUE(eventually([&] { return !control->conversions_running(); }));
        EXPECT_EQ(control->conversion_end(id), c.end);
        EXPECT_EQ(control->conversion_end(id), End::Unknown);   // told once
    }

    // A conversion is the program itself, in a session of its own, and
    // counts as running until it has ended; no stop or kill reaches it.
    const long id = control->start_conversion(named_sleeper("ffmpeg") + " 120.95");
    ASSERT_GT(id, 0);
    const pid_t conversion = track(pid_t(id));
    ASSERT_GT(wait_for_marker("120.95"), 0);
    EXPECT_EQ(::getsid(conversion), conversion);
    EXPECT_EQ(control->conversion_end(id), End::Running);
    EXPECT_TRUE(control->conversions_running());
    control->stop("ffmpeg", ProgRole::Any);
    control->kill("ffmpeg", ProgRole::Any);
    EXPECT_FALSE(control->settle_stops());
    EXPECT_EQ(control->conversion_end(id), End::Running);
    ::kill(conversion, SIGTERM);   // as a shut-down would end it
    End end = End::Running;
    EXPECT_TRUE(eventually([&] { return (end = control->conversion_end(id)) != End::Running; }));
    EXPECT_EQ(end, End::Failed);
    EXPECT_FALSE(control->conversions_running());
}

TEST_F(LinuxProcesses, AFollowedConversionCountsAsRunningFromTheMomentItHasStarted)
{
    // Asked at once, it may still be becoming its shell, be its shell, or
    // already be itself: it counts every time. (It lives until it has been
    // asked about, however slowly a busy machine runs this test.)
    const std::string ffmpeg = named_sleeper("ffmpeg");
    int missed = 0;
    for (int i = 0; i < 100; ++i) {
        const long id = control->start_conversion(ffmpeg + " 120." + std::to_string(2000 + i));
        ASSERT_GT(id, 0);
        if (!control->conversions_running())
            ++missed;
        ::kill(pid_t(id), SIGKILL);
        ASSERT_TRUE(eventually([&] { return control->conversion_end(id) != ProcessControl::ConversionEnd::Running; }));
    }
    EXPECT_EQ(missed, 0);
}

TEST_F(LinuxProcesses, AConversionCountsAsRunningFromTheMomentItsLineHasRun)
{
    // Asked at once, the conversion may be its shell or already itself, or
    // become itself while the process list is read: it counts every time.
    // It runs until the test has asked and ends it.
    const std::string ffmpeg = named_sleeper("ffmpeg");
    int missed = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string marker = "130." + std::to_string(1000 + i);
        control->run(ffmpeg + " infinity " + marker + " &:", ProgRole::Converter);
        if (!control->conversions_running())
            ++missed;
        const pid_t conversion = wait_for_marker(marker);
        ASSERT_GT(conversion, 0);
        ::kill(conversion, SIGKILL);
        ASSERT_TRUE(eventually([&] { return !control->conversions_running(); }));
    }
    EXPECT_EQ(missed, 0);
}

TEST_F(LinuxProcesses, StopInterruptsOnlyOurProcessOfThatNameAndRole)
{
    control->run(ffmpeg_line(8000) + " &:", ProgRole::Encoder);
    control->run("nohup " + ffmpeg_line(8001) + " &:", ProgRole::Recorder);
    control->run("setpriv --reuid=65534 --regid=65534 --clear-groups " + ffmpeg_line(8002) + " &:",
                 ProgRole::Encoder);
    // Named "sleep" by the kernel, but its command line begins with ffmpeg.
    control->run("bash -c 'exec -a ffmpeg-8003 sleep infinity' >/dev/null 2>&1 &:", ProgRole::Encoder);
    const std::string ffmpegx = named_sleeper("ffmpegx");
    control->run(ffmpegx + " infinity 60.8004 &:", ProgRole::Encoder);
    spawn_foreign({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i", marker_of(8005), "-f",
                   "null", "-"});

    const pid_t encoder = track(wait_for_marker(marker_of(8000)));
    const pid_t recorder = track(wait_for_marker(marker_of(8001)));
    const pid_t other_user = track(wait_for_marker(marker_of(8002)));
    const pid_t mention = track(wait_for_marker("ffmpeg-8003"));
    const pid_t longer_name = track(wait_for_marker("60.8004"));
    const pid_t foreign = wait_for_marker(marker_of(8005));
    for (pid_t pid : {encoder, recorder, other_user, mention, longer_name, foreign})
        ASSERT_GT(pid, 0);
    EXPECT_EQ(linux_processes::own_processes("ffmpeg", ProgRole::Any),
              (std::vector<pid_t>{std::min(encoder, recorder), std::max(encoder, recorder)}));

    ASSERT_TRUE(eventually([&] { return catches_interrupt(encoder) && catches_interrupt(recorder); }));

    // Stopping the demonstration's encoder leaves the sound recorder running.
    control->stop("ffmpeg", ProgRole::Encoder);
    EXPECT_TRUE(eventually([&] { return !alive(encoder); }));
    for (pid_t pid : {recorder, other_user, mention, longer_name, foreign})
        EXPECT_TRUE(alive(pid)) << pid;

    // And stopping the recorder leaves everything that is not ours alone.
    control->stop("ffmpeg", ProgRole::Recorder);
    EXPECT_TRUE(eventually([&] { return !alive(recorder); }));
    control->kill("ffmpeg", ProgRole::Any);
    for (pid_t pid : {other_user, mention, longer_name, foreign})
        EXPECT_TRUE(alive(pid)) << pid;
}

TEST_F(LinuxProcesses, KillEndsEveryPlayerWeStartedAndNothingElse)
{
    const std::string ffplay = named_sleeper("ffplay");
    const std::string ffmpeg = named_sleeper("ffmpeg");
    control->run(ffplay + " infinity 120.1 &:", ProgRole::Player);
    control->run(ffplay + " infinity 120.2 &:", ProgRole::Player);
    control->run(ffmpeg + " infinity 120.3 &:", ProgRole::Encoder);
    control->run(ffplay + " infinity 120.4 &:", ProgRole::Recorder);
    spawn_foreign({ffplay, "infinity", "120.5"});

    const pid_t player1 = track(wait_for_marker("120.1"));
    const pid_t player2 = track(wait_for_marker("120.2"));
    const pid_t encoder = track(wait_for_marker("120.3"));
    const pid_t other_role = track(wait_for_marker("120.4"));
    const pid_t foreign = wait_for_marker("120.5");
    for (pid_t pid : {player1, player2, encoder, other_role, foreign})
        ASSERT_GT(pid, 0);

    control->kill("ffplay", ProgRole::Player);
    EXPECT_TRUE(eventually([&] { return !alive(player1) && !alive(player2); }));
    for (pid_t pid : {encoder, other_role, foreign})
        EXPECT_TRUE(alive(pid)) << pid;

    // Closing asks every program of a name to go, whatever its role.
    control->kill("ffplay", ProgRole::Any);
    EXPECT_TRUE(eventually([&] { return !alive(other_role); }));
    EXPECT_TRUE(alive(encoder));
    EXPECT_TRUE(alive(foreign));
}

TEST_F(LinuxProcesses, WhatAnotherLiveRunStartedIsNeverReachedWhatAnEndedRunLeftIs)
{
    // Another run of the program that is still alive, and one that was killed.
    const pid_t live_run = spawn_foreign({"sleep", "infinity", "120.11"});
    ASSERT_GT(wait_for_marker("120.11"), 0);
    const std::string live_mark = linux_processes::run_mark_of(live_run);
    const pid_t ended_run = spawn_foreign({"true"});
    ::waitpid(ended_run, nullptr, 0);
    started.pop_back();   // reaped: its id is not ours any more
    children.pop_back();
    const std::string ended_mark = std::to_string(ended_run) + ".1";
    ASSERT_FALSE(linux_processes::run_alive(ended_mark));
    ASSERT_TRUE(linux_processes::run_alive(live_mark));

    // Each run's encoder and player, marked as that run marks them.
    const std::string ffmpeg = named_sleeper("ffmpeg");
    const std::string ffplay = named_sleeper("ffplay");
    const auto started_by = [&](const std::string& mark, const std::string& line, ProgRole role) {
        control->run(std::string("ORVANTA_OWNER=") + mark + " ORVANTA_ROLE=" + role_name(role) +
                         " " + line + " &:",
                     ProgRole::Other);
    };
    started_by(live_mark, ffmpeg + " infinity 120.12", ProgRole::Encoder);
    started_by(live_mark, ffplay + " infinity 120.13", ProgRole::Player);
    started_by(ended_mark, ffmpeg + " infinity 120.14", ProgRole::Encoder);
    started_by(ended_mark, ffplay + " infinity 120.15", ProgRole::Player);
    control->run(ffplay + " infinity 120.16 &:", ProgRole::Player);   // this run's own
    const pid_t live_encoder = track(wait_for_marker("120.12"));
    const pid_t live_player = track(wait_for_marker("120.13"));
    const pid_t left_encoder = track(wait_for_marker("120.14"));
    const pid_t left_player = track(wait_for_marker("120.15"));
    const pid_t own_player = track(wait_for_marker("120.16"));
    for (pid_t pid : {live_encoder, live_player, left_encoder, left_player, own_player})
        ASSERT_GT(pid, 0);
    // Each has become its program, with its run's marks (before, it is this
    // run's shell).
    for (pid_t pid : {live_encoder, live_player, left_encoder, left_player})
        ASSERT_TRUE(eventually([&] {
            const std::string comm = read_file("/proc/" + std::to_string(pid) + "/comm");
            return comm == "ffmpeg\n" || comm == "ffplay\n";
        })) << pid;

    // A new run's start ends what the ended run left, and nothing of its own.
    control->end_leftovers();
    ASSERT_TRUE(settle(*control));
    EXPECT_FALSE(alive(left_encoder));
    EXPECT_FALSE(alive(left_player));
    EXPECT_TRUE(alive(own_player));

    // Stops and kills for any role reach this run's own, never the live run's.
    control->stop("ffmpeg", ProgRole::Any);
    control->kill("ffplay", ProgRole::Any);
    ASSERT_TRUE(settle(*control));
    EXPECT_TRUE(eventually([&] { return !alive(own_player); }));
    EXPECT_TRUE(alive(live_encoder));
    EXPECT_TRUE(alive(live_player));
}

TEST_F(LinuxProcesses, AFileAnotherProcessWritesIsKnownByThatProcess)
{
    const fs::path wav = dir / "recordfile.wav";
    std::ofstream(wav) << "RIFF";
    // Each holds the file from the moment it is named sleep.
    const auto sleeping = [](pid_t pid) { return read_file("/proc/" + std::to_string(pid) + "/comm") == "sleep\n"; };
    const pid_t reader = spawn_foreign({"bash", "-c", "exec 3<" + wav.string() + "; exec sleep infinity 120.21"});
    ASSERT_TRUE(eventually([&] { return sleeping(reader); }));
    EXPECT_EQ(control->writer_of(wav.string()), "");   // reading is no writing
    const pid_t writer = spawn_foreign({"bash", "-c", "exec 3>>" + wav.string() + "; exec sleep infinity 120.22"});
    ASSERT_TRUE(eventually([&] { return sleeping(writer); }));
    EXPECT_EQ(control->writer_of(wav.string()), "process " + std::to_string(writer));
}

TEST_F(LinuxProcesses, OnlyAProcessThatRecordsIntoTheFileIsItsWriter)
{
    const fs::path wav = dir / "recordfile.wav";
    std::ofstream(wav) << "RIFF";
    const std::string holder = named_sleeper("holder");
    // A line's program that holds the file through a descriptor its shell
    // passed on, as everything a run started did while runs passed their
    // descriptors on; and one that opened the file itself (close-on-exec,
    // as a run of this program opens its capture file).
    const auto inherited = [&](const std::string& marker) {
        return "(exec 3>>" + wav.string() + "; exec " + holder + " infinity " + marker + ") &:";
    };
    // The system's python itself: a version manager's stand-in first in PATH
    // runs helpers whose arguments carry the marker too.
    const auto opened_itself = [&](const std::string& marker) {
        return "/usr/bin/python3 -c 'import os, sys, time; fd = os.open(sys.argv[1], os.O_WRONLY); time.sleep(1e9)' " +
               wav.string() + " " + marker + " &:";
    };
    struct Case {
        const char* what;
        std::string line;
        ProgRole role;
        bool writer;
    };
    const Case cases[] = {
        {"a player that inherited it", inherited("150.1"), ProgRole::Player, false},
        {"a file manager or viewer that inherited it", inherited("150.2"), ProgRole::Other, false},
        {"an encoder that inherited it", inherited("150.3"), ProgRole::Encoder, false},
        {"a recorder", inherited("150.4"), ProgRole::Recorder, true},
        {"a run started from a file manager of ours", opened_itself("150.5"), ProgRole::Other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control->run(c.line, c.role);
        const std::string marker = c.line.substr(c.line.find("150."), 5);
        const pid_t pid = track(wait_for_marker(marker));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(eventually([&] { return linux_processes::holds_open(pid, wav.string(), true); }));
        EXPECT_EQ(control->writer_of(wav.string()), c.writer ? "process " + std::to_string(pid) : "");
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(eventually([&] { return !alive(pid); }));
    }
}

TEST_F(LinuxProcesses, TheFileOpenedThroughAnotherMountIsTheSameFile)
{
    const fs::path wav = dir / "recordfile.wav";
    std::ofstream(wav) << "RIFF";
    // The same folder bound to a second place: another mount, the same files.
    const fs::path bound = dir / "bound";
    fs::create_directories(bound);
    ASSERT_EQ(::mount(dir.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    struct Unmounts {
        fs::path path;
        ~Unmounts() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmounts{bound};
    const pid_t writer =
        spawn_foreign({"bash", "-c", "exec 3>>" + (bound / "recordfile.wav").string() + "; exec sleep infinity 120.23"});
    ASSERT_TRUE(eventually([&] { return read_file("/proc/" + std::to_string(writer) + "/comm") == "sleep\n"; }));
    EXPECT_TRUE(linux_processes::holds_open(writer, wav.string(), true));
    EXPECT_EQ(control->writer_of(wav.string()), "process " + std::to_string(writer));
}

TEST_F(LinuxProcesses, WhatALineStartsHoldsNothingOfOursAndHasASessionOfItsOwn)
{
    // Opened without close-on-exec, as a library may open its files and
    // sockets: a capture file and a socket.
    const int file = ::open((dir / "recordfile.wav").c_str(), O_WRONLY | O_CREAT, 0600);
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(file, 3);
    ASSERT_GE(socket, 3);
    // This program's input: a pipe that holds a "q" and stays open, as a
    // terminal holds what is typed there.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "q", 1), 1);
    const int own_input = ::dup(0);
    ASSERT_GE(own_input, 0);
    ASSERT_EQ(::dup2(input[0], 0), 0);
    struct Restores {
        int file, socket, own_input, input[2];
        ~Restores()
        {
            ::dup2(own_input, 0);
            for (int fd : {file, socket, own_input, input[0], input[1]})
                ::close(fd);
        }
    } restores{file, socket, own_input, {input[0], input[1]}};

    const std::string holder = named_sleeper("holder");
    struct Start {
        const char* what;
        std::function<long(const std::string& line)> start;   // a conversion's number, else 0
    };
    std::vector<Start> starts;
    for (ProgRole role : {ProgRole::Encoder, ProgRole::Player, ProgRole::Recorder, ProgRole::Converter,
                          ProgRole::Other})
        starts.push_back({role_name(role), [this, role](const std::string& line) {
                              control->run(line + " &:", role);
                              return 0L;
                          }});
    starts.push_back({"followed conversion", [this](const std::string& line) { return control->start_conversion(line); }});
    int n = 0;
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        const std::string marker = "160." + std::to_string(++n);
        const long conversion = s.start(holder + " infinity " + marker);
        const pid_t pid = track(wait_for_marker(marker));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(eventually([&] { return asleep(pid); }));
        std::vector<std::string> descriptors;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
            descriptors.push_back(e.path().filename().string());
        std::sort(descriptors.begin(), descriptors.end());
        EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
        // It reads nothing of this program's input (nor of its terminal).
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0"), "/dev/null");
        // A signal to this program's process group, or the hang-up of its
        // terminal, does not reach it.
        EXPECT_NE(::getsid(pid), ::getsid(0));
        EXPECT_NE(::getpgid(pid), ::getpgrp());
        ::kill(pid, SIGKILL);
        if (conversion > 0)
            EXPECT_TRUE(eventually([&] { return control->conversion_end(conversion) != ProcessControl::ConversionEnd::Running; }));
    }
    // A line that runs to its end in the foreground (a shell hands a
    // background program /dev/null itself) reads nothing of it either.
    const fs::path read = dir / "read.txt";
    EXPECT_TRUE(control->run_to_end("head -c 1 > " + read.string(), ProgRole::Other));
    EXPECT_EQ(read_file(read), "");
}

TEST_F(LinuxProcesses, NothingToStopIsNoError)
{
    EXPECT_EQ(linux_processes::signal_own_processes("ffplay", ProgRole::Any, SIGINT), 0);
    control->stop("no-such-program", ProgRole::Any);
    control->kill("no-such-program", ProgRole::Player);
}

}  // namespace
