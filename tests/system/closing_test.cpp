// Closing leaves nothing running, with the real ffmpeg and ffplay inside the
// sandbox: an encoder or player closed right after it was started (while it
// still ignores interrupts), a player that a waiting handler would start
// after closing, and a recorder that a killed run left behind, which the
// next run ends as it starts.
#include "../net/udp_support.h"
#include "main_window_fixture.h"
#include "core/messages.h"
#include "media/recording.h"
#include "platform/linux/process_linux.h"
#include "sandbox.h"
#include "system_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using linux_processes::own_processes;
using linux_processes::starting_processes;

const std::string peer_guid = "{11111111-2222-3333-4444-555555555555}";

QByteArray peer_message(MessageKind kind)
{
    return QByteArray::fromStdString(build_message(kind, Sender{peer_guid, "c1", "t1"}));
}

// Nothing of ours runs or is about to: no shell still starting an ffmpeg or
// ffplay of any role but a conversion, and no such program. The shells are
// looked for first: one that becomes its program meanwhile is seen as that.
bool nothing_left()
{
    return starting_processes(ProgRole::Any).empty() && own_processes("ffmpeg", ProgRole::Any).empty() &&
           own_processes("ffplay", ProgRole::Any).empty();
}

// Whether a process is a copy that a fork made and that has not executed a
// program of its own yet (it still carries its parent's name).
bool forked_without_exec(pid_t pid)
{
    constexpr unsigned long forked_no_exec = 0x40;   // the kernel's PF_FORKNOEXEC
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 0; fields >> field; ++i)
        if (i == 6)
            return (std::stoul(field) & forked_no_exec) != 0;
    return false;
}

// No player of ours runs or is about to. ffplay forks a helper as it starts
// (the session bus's launcher); such a copy of it, not yet made into the
// helper, is not the player.
bool no_player_left()
{
    if (!starting_processes(ProgRole::Player).empty())
        return false;
    for (pid_t pid : own_processes("ffplay", ProgRole::Any))
        if (!forked_without_exec(pid))
            return false;
    return true;
}

// Ends what a failed test may leave, by the ids of our own processes.
struct KillsLeftovers {
    ~KillsLeftovers()
    {
        for (const char* name : {"ffmpeg", "ffplay"})
            linux_processes::signal_own_processes(name, ProgRole::Any, SIGKILL);
    }
};

// A main window with the real process layer and sockets, on the sandbox's X server.
class RealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SANDBOX();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the sandbox's X server";
    }
    Tfrmmain& shown_window()
    {
        f.write_config(R"({"classname":"c1","myname":"s1"})");
        Tfrmmain& w = f.make([](MainContext& c) {
            c.processes = make_system_process_control();
            c.network = true;
        });
        w.show();
        return w;
    }
    KillsLeftovers cleanup;
    MainWindowFixture f;
};

using Closing = RealWindow;

}  // namespace

TEST_F(Closing, DemonstrateThenExitAtOnceLeavesNoEncoderRunning)
{
    Tfrmmain& w = shown_window();

    // 退出 pressed while the demonstration's start still waits: the encoder
    // has just started and ignores interrupts for a while yet.
    bool closed = false, left_after_close = true;
    QTimer::singleShot(60, &w, [&] {
        ASSERT_FALSE(starting_processes(ProgRole::Encoder).empty() &&
                     own_processes("ffmpeg", ProgRole::Encoder).empty())
            << "the encoder was not started";
        w.cmdexit->click();
        closed = true;
        left_after_close = !nothing_left();
    });
    w.cmdencoder->click();

    ASSERT_TRUE(closed);
    EXPECT_FALSE(left_after_close) << "closing returned while the encoder still ran";
    pump_for(1000);
    EXPECT_TRUE(nothing_left());
}

TEST_F(Closing, ExitWhileAWatchStartWaitsStartsNoPlayer)
{
    Tfrmmain& w = shown_window();

    // "on" arrives; 50 ms later, inside the watch start's wait, 退出.
    QTimer::singleShot(50, &w, [&] { w.cmdexit->click(); });
    w.IdUDPServer1UDPRead(peer_message(MessageKind::On), "10.213.7.9");

    EXPECT_TRUE(w.isplaying);   // the handler went on to its end ...
    pump_for(1000);
    EXPECT_TRUE(nothing_left()) << "... but started no player";   // ... without a player
}

TEST_F(Closing, AStopRightAfterAWatchStartEndsThePlayer)
{
    Tfrmmain& w = shown_window();

    w.IdUDPServer1UDPRead(peer_message(MessageKind::On), "10.213.7.9");
    // The shell first: a player that becomes itself between the two looks is
    // seen by the second.
    ASSERT_FALSE(starting_processes(ProgRole::Player).empty() && own_processes("ffplay", ProgRole::Player).empty());
    w.close();
    EXPECT_TRUE(no_player_left()) << "closing returned while the player still ran";
    // A helper the player forked as it started, orphaned by the player's
    // interrupt before it became its own program, ends by itself.
    EXPECT_TRUE(pump_until(nothing_left, 30000));
}

namespace {

// Runs the real program, which records with ffmpeg (no audio input: its
// sound server is out of reach) when a teacher says "recorderbegin", then
// kills it as a crash would. Returns the recorder it left behind.
pid_t recorder_left_by_a_killed_run(const QString& folder)
{
    if (!install_program(QDir(folder), R"({"classname":"c1","myname":"s1"})"))
        return 0;
    QProcess program;
    // As from a desktop's launcher: its output does not end with this test's pipes.
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    if (!start_installed_program(program, folder, {{"PULSE_SERVER", "unix:/nonexistent"}}))
        return 0;
    const QByteArray begin = peer_message(MessageKind::RecorderBegin);
    QStringList recorders;
    pump_until([&] {
        send_raw(begin, 9022);
        recorders = sandbox_processes("ffmpeg");
        return !recorders.isEmpty();
    }, 60000);
    program.kill();
    program.waitForFinished(5000);
    if (recorders.size() != 1)
        return 0;
    pump_for(500);
    return sandbox_processes("ffmpeg") == recorders ? recorders.front().toInt() : 0;
}

// Whether that ffmpeg still runs (the sandbox's PID namespace has only the
// test's own processes).
bool running(pid_t pid) { return sandbox_processes("ffmpeg").contains(QString::number(pid)); }

}  // namespace

// A recorder that an earlier, killed run left behind, and this run's window.
class LeftRecorder : public RealWindow {
protected:
    void SetUp() override
    {
        RealWindow::SetUp();
        if (HasFatalFailure())
            return;
        recorder = recorder_left_by_a_killed_run(earlier.path());
        ASSERT_GT(recorder, 0) << "the earlier run left no running recorder";
    }
    QTemporaryDir earlier;
    pid_t recorder = 0;
};

TEST_F(LeftRecorder, EndsWhenTheNextRunStarts)
{
    shown_window();
    // No click and no closing: the start alone ends it, by its interrupt.
    EXPECT_TRUE(pump_until([&] { return !running(recorder); }, 60000));
    EXPECT_TRUE(nothing_left());
}

TEST_F(LeftRecorder, EndsAtTheNextRunsRecordingStart)
{
    Tfrmmain& w = shown_window();
    w.audio_input = [] { return std::unique_ptr<RecordingState>(); };   // records with ffmpeg too
    w.mp4folder = f.folder();
    w.mp3recordbegin(w.tempwavfile);
    EXPECT_TRUE(pump_until([&] { return !running(recorder); }, 60000));
    // Only this run's own recorder (once its shell has become it).
    EXPECT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").size() == 1; }, 60000));
    w.close();
    EXPECT_TRUE(nothing_left());
}
