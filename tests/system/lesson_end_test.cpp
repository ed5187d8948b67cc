// However a lesson or the program ends, the real program keeps its recording
// and leaves nothing running: the exit button, a hang-up, a shut-down during
// a recording or right after its stop, a terminate during a demonstration, a
// run that was killed, a second run beside the first, and (in a window whose
// clock stands still) two recordings within one second; an encoder too busy
// to finish its mp4 within moments keeps it all the same; and closing,
// however it comes, ends the class's demonstration and recording that this
// machine started. Real ffmpeg, ffplay
// and the sandbox's PulseAudio input.
#include "../net/udp_support.h"
#include "control_sniffer.h"
#include "core/messages.h"
#include "main_window_fixture.h"
#include "media/recording.h"
#include "program_run.h"
#include "sandbox.h"
#include "system_support.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const std::string teacher_guid = "{0A0B0C0D-0000-4000-8000-00000000BEEF}";

QByteArray teacher_says(MessageKind kind)
{
    return QByteArray::fromStdString(build_message(kind, Sender{teacher_guid, "c1", "t1"}));
}

bool nothing_running() { return sandbox_processes("ffmpeg").isEmpty() && sandbox_processes("ffplay").isEmpty(); }

class LessonEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SANDBOX();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the sandbox's X server";
        ASSERT_TRUE(nothing_running()) << "an earlier test left programs running";
        recordings = dir.filePath("recordings/");
        ASSERT_TRUE(QDir().mkpath(recordings));
    }
    // The program installed in `folder` as a student of class "c1".
    void install(const QString& folder, const QByteArray& extra_config = "")
    {
        install_student(folder, recordings, extra_config);
    }
    // Conversions of the program installed in `folder` that, once started,
    // wait until the test opens their gate (open_gate) before they convert:
    // what a test needs to land inside a conversion's life (a message, a
    // close, a remount) lands there, however slow the machine.
    static QString gated_conversions_path(const QString& folder)
    {
        const QString bin = folder + "/gated-bin";
        QDir().mkpath(bin);
        QFile script(bin + "/ffmpeg");
        script.open(QIODevice::WriteOnly);
        script.write(("#!/bin/sh\n"
                      "if [ \"$1\" = -i ]; then\n"
                      "  : > '" + folder + "/converting'\n"
                      "  while [ ! -e '" + folder + "/gate' ]; do sleep 0.05; done\n"
                      "fi\n"
                      "exec /usr/bin/ffmpeg \"$@\"\n").toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        return bin + ":" + qEnvironmentVariable("PATH");
    }
    // Waits until a conversion of the program in `folder` waits at its gate.
    static bool conversion_waits(const QString& folder)
    {
        return pump_until([&] { return QFileInfo::exists(folder + "/converting"); }, 60000);
    }
    static void open_gate(const QString& folder)
    {
        QFile gate(folder + "/gate");
        gate.open(QIODevice::WriteOnly);
    }
    // Waits until the program's window has gone (its control channel goes with it).
    static bool window_gone(ProgramRun& run)
    {
        return pump_until([&] { return run.control("ping").isEmpty(); }, 60000);
    }
    static QStringList copies_of_the_capture(const QString& folder)
    {
        return QDir(folder).entryList({"recordfile_*.wav"}, QDir::Files);
    }
    QStringList mp3s() const { return QDir(recordings).entryList({"*.mp3"}, QDir::Files, QDir::Name); }
    // Waits until the program records into its capture file in `folder`.
    static bool records_into(const QString& folder, qint64 bytes = 100000)
    {
        return pump_until([&] { return QFileInfo(folder + "/recordfile.wav").size() > bytes; }, 60000);
    }
    // A machine of its own in `folder` (`run`'s): the program installed there
    // with a recordings folder of its own, started with gated conversions
    // and its shut-down logged into `shutdown_log`, and recording for its
    // teacher. False when a step failed.
    bool start_recording_machine(ProgramRun& run, const QString& folder, const QString& shutdown_log)
    {
        recordings = folder + "/recordings/";
        if (!QDir().mkpath(recordings))
            return false;
        install(folder);
        if (!run.start({{"PATH", gated_conversions_path(folder)}, {"ORVANTA_SHUTDOWN_LOG", shutdown_log}}))
            return false;
        send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
        return records_into(folder);
    }

    EndsLeftovers leftovers;
    QTemporaryDir dir;
    QString recordings;
};

// An X server of the test's own (Xvfb picks a free display), ended with
// the test: a program that is to lose its display loses only that one.
class OwnDisplay {
public:
    // The display's name once the server takes connections; empty when it
    // gave none.
    QString start()
    {
        server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted() || !pump_until([&] { return server_.canReadLine(); }, 60000))
            return {};
        return ":" + QString::fromUtf8(server_.readLine()).trimmed();
    }
    // Ends the server as a display is lost; true once it has ended.
    bool lose()
    {
        server_.terminate();
        return server_.waitForFinished(60000);
    }
    ~OwnDisplay()
    {
        server_.kill();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
};

}  // namespace

// Every way a recording's lesson ends makes its mp3, whole; a shut-down runs
// only once the conversion has ended.
TEST_F(LessonEnd, EveryWayOfEndingARecordingKeepsItsMp3)
{
    struct Ending {
        const char* name;
        std::function<void(ProgramRun&)> end;
        bool shuts_down;
    };
    const Ending endings[] = {
        {"the exit button", [](ProgramRun& r) { r.control("click cmdexit"); }, false},
        {"a hang-up", [](ProgramRun& r) { r.signal(SIGHUP); }, false},
        {"a shut-down during the recording", [](ProgramRun&) { send_raw(teacher_says(MessageKind::Shutdown), 9022); },
         true},
        {"its stop and at once a shut-down",
         [](ProgramRun&) {
             send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
             send_raw(teacher_says(MessageKind::Shutdown), 9022);
         },
         true},
    };
    int n = 0;
    // Each ending on a machine of its own, with a recordings folder of its own.
    const auto check = [&](const Ending& e) {
        const QString folder = dir.filePath("machine" + QString::number(++n));
        const QString shutdown_log = folder + "/shutdown.log";
        ProgramRun run(folder);
        ASSERT_TRUE(start_recording_machine(run, folder, shutdown_log));
        QElapsedTimer recorded;
        recorded.start();
        ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(folder + "/recordfile.wav") >= 2.5; }, 60000));

        e.end(run);
        const double seconds = recorded.elapsed() / 1000.0;
        ASSERT_TRUE(conversion_waits(folder)) << "no conversion was started";
        if (e.shuts_down) {
            ASSERT_TRUE(pump_until(
                [&] { return run.control("log").contains("shutdown: waiting for the recording's conversion to end"); },
                60000));
            EXPECT_EQ(QFileInfo(shutdown_log).size(), 0) << "the shut-down did not wait for the conversion";
            open_gate(folder);
            ASSERT_TRUE(pump_until([&] { return QFileInfo(shutdown_log).size() > 0; }, 60000))
                << "no shut-down was run";
            // At the moment of the shut-down the mp3 is already whole.
            ASSERT_EQ(mp3s().size(), 1) << "the shut-down came before the conversion ended";
        } else {
            // The conversion ends after the window has gone: the program
            // follows it to its end, and then lets go of the capture's copy.
            ASSERT_TRUE(window_gone(run)) << "the window did not go";
            open_gate(folder);
            ASSERT_TRUE(run.finished(60000)) << "the program did not end";
            ASSERT_TRUE(pump_until([&] { return mp3s().size() == 1 && sandbox_processes("ffmpeg").isEmpty(); }, 60000));
            EXPECT_EQ(copies_of_the_capture(folder), QStringList()) << "a copy of the capture was left";
        }
        // The capture was finished (its header holds its length), and the mp3 holds all of it.
        const double captured = wav_seconds(folder + "/recordfile.wav");
        EXPECT_GE(captured, seconds);
        const Probe p = probe(recordings + mp3s().front());
        EXPECT_EQ(p.format, "mp3");
        EXPECT_NEAR(p.seconds, captured, 0.1);
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        check(e);
    }
}

TEST_F(LessonEnd, TerminatedDuringARecordedDemonstrationItsMp4IsWholeAndNothingRunsOn)
{
    const QString folder = dir.filePath("teacher");
    install(folder, R"(,"idrecordmp4":true)");
    ProgramRun run(folder);
    ASSERT_TRUE(run.start());
    ASSERT_EQ(run.control("click cmdencoder"), R"({"ok":true,"value":true})");
    QStringList mp4s;
    ASSERT_TRUE(pump_until([&] {
        mp4s = QDir(recordings).entryList({"*.mp4"});
        return mp4s.size() == 1 && sandbox_processes("ffmpeg").size() == 1;
    }, 60000)) << "no demonstration was recorded";
    pump_for(3000);

    run.signal(SIGTERM);

    ASSERT_TRUE(run.finished(60000));
    EXPECT_EQ(run.program.exitCode(), 0);
    EXPECT_TRUE(nothing_running());
    const Probe p = probe(recordings + mp4s.front());
    EXPECT_TRUE(p.format.contains("mp4")) << p.format.toStdString();
    EXPECT_GT(p.seconds, 0.5);
}

namespace {

// An encoder on a machine too busy to keep up: after its interrupt it takes
// three seconds more, beyond the short grace of other programs, before the
// real ffmpeg it runs (not marked as the program's own) is told to finish
// its files. Killed meanwhile, that ffmpeg dies with it and its mp4 is lost.
QString busy_encoder_path(const QString& dir)
{
    const QString bin = dir + "/busy-bin";
    QDir().mkpath(bin);
    QFile script(bin + "/ffmpeg");
    script.open(QIODevice::WriteOnly);
    script.write("#!/usr/bin/python3\n"
                 "import ctypes, os, signal, sys, time\n"
                 "env = {k: v for k, v in os.environ.items() if not k.startswith('ORVANTA_')}\n"
                 "child = os.fork()\n"
                 "if child == 0:\n"
                 "    ctypes.CDLL(None).prctl(1, int(signal.SIGKILL))\n"
                 "    os.execve('/usr/bin/ffmpeg', ['ffmpeg'] + sys.argv[1:], env)\n"
                 "def finish(*_):\n"
                 "    time.sleep(3)\n"
                 "    os.kill(child, signal.SIGINT)\n"
                 "signal.signal(signal.SIGINT, finish)\n"
                 "_, status = os.waitpid(child, 0)\n"
                 "sys.exit(os.waitstatus_to_exitcode(status))\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return bin + ":" + qEnvironmentVariable("PATH");
}

// The "cmd" of each control message sent, in order (copies included).
QStringList commands_sent(ControlSniffer& sniffer)
{
    QStringList cmds;
    for (const std::string& payload : sniffer.sent())
        cmds << QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object().value("cmd").toString();
    return cmds;
}

}  // namespace

TEST_F(LessonEnd, ABusyEncoderFinishesItsMp4AfterItsStopAtAShutDownAndAfterClosing)
{
    enum class Then { Runs, ShutsDown, Closes };
    struct Ending {
        const char* name;
        std::function<void(ProgramRun&)> end;
        Then then;
    };
    const Ending endings[] = {
        {"its stop", [](ProgramRun& r) { r.control("click cmdencoder"); }, Then::Runs},
        {"its stop and at once a shut-down",
         [](ProgramRun& r) {
             r.control("click cmdencoder");
             send_raw(teacher_says(MessageKind::Shutdown), 9022);
         },
         Then::ShutsDown},
        {"the exit button", [](ProgramRun& r) { r.control("click cmdexit"); }, Then::Closes},
        {"a terminate", [](ProgramRun& r) { r.signal(SIGTERM); }, Then::Closes},
    };
    int n = 0;
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        const QString folder = dir.filePath("teacher" + QString::number(++n));
        recordings = folder + "/recordings/";
        ASSERT_TRUE(QDir().mkpath(recordings));
        install(folder, R"(,"idrecordmp4":true)");
        ControlSniffer sniffer;
        ASSERT_TRUE(sniffer.ok());
        const QString shutdown_log = folder + "/shutdown.log";
        ProgramRun run(folder);
        ASSERT_TRUE(run.start({{"PATH", busy_encoder_path(folder)}, {"ORVANTA_SHUTDOWN_LOG", shutdown_log}}));
        ASSERT_EQ(run.control("click cmdencoder"), R"({"ok":true,"value":true})");
        QStringList mp4s;
        ASSERT_TRUE(pump_until([&] {
            mp4s = QDir(recordings).entryList({"*.mp4"});
            return mp4s.size() == 1 && QFileInfo(recordings + mp4s.front()).size() > 0;
        }, 15000)) << "no demonstration was recorded";
        pump_for(2000);
        commands_sent(sniffer);

        e.end(run);

        if (e.then == Then::Closes) {
            // The window goes at once; the program ends once the encoder has.
            ASSERT_TRUE(run.finished(60000)) << "the program did not end";
            EXPECT_EQ(run.program.exitCode(), 0);
            EXPECT_TRUE(nothing_running());
        } else if (e.then == Then::ShutsDown) {
            ASSERT_TRUE(pump_until([&] { return QFileInfo(shutdown_log).size() > 0; }, 60000))
                << "no shut-down was run";
            // The shut-down came once the encoder had finished.
            EXPECT_TRUE(nothing_running());
        } else {
            ASSERT_TRUE(pump_until([] { return nothing_running(); }, 60000)) << "the encoder did not end";
        }
        QStringList sent;
        EXPECT_TRUE(pump_until([&] {
            sent += commands_sent(sniffer);
            return sent.contains("off");
        }, 10000)) << "the class was not told: " << sent.join(' ').toStdString();
        const Probe p = probe(recordings + mp4s.front());
        EXPECT_TRUE(p.format.contains("mp4")) << "the mp4 was cut: " << p.format.toStdString();
        EXPECT_GT(p.seconds, 1.0);
    }
}

TEST_F(LessonEnd, ClosingEndsTheDemonstrationAndTheClassRecordingItStartedHoweverItCloses)
{
    // A display of this test's own, for the program that loses it.
    OwnDisplay xserver;
    const QString own_display = xserver.start();
    ASSERT_FALSE(own_display.isEmpty()) << "Xvfb gave no display";

    struct Way {
        const char* name;
        std::function<void(ProgramRun&)> close;
        bool own_display;
    };
    const Way ways[] = {
        {"the exit button", [](ProgramRun& r) { r.control("click cmdexit"); }, false},
        {"the close box", [](ProgramRun& r) { r.control("quit"); }, false},
        {"a terminate", [](ProgramRun& r) { r.signal(SIGTERM); }, false},
        {"a hang-up", [](ProgramRun& r) { r.signal(SIGHUP); }, false},
        {"an interrupt", [](ProgramRun& r) { r.signal(SIGINT); }, false},
        {"a lost display",
         [&xserver](ProgramRun&) {
             xserver.lose();
         },
         true},
    };
    int n = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QString folder = dir.filePath("teacher" + QString::number(++n));
        install(folder, R"(,"iamteacher":true)");
        ControlSniffer sniffer;
        ASSERT_TRUE(sniffer.ok());
        ProgramRun run(folder);
        if (way.own_display) {
            run.launch({{"DISPLAY", own_display}});
            ASSERT_TRUE(run.answers());
        } else {
            ASSERT_TRUE(run.start());
        }
        // The teacher demonstrates and records the class.
        const QByteArray idle = run.control("get cmdrecord text");
        ASSERT_EQ(run.control("click cmdencoder"), R"({"ok":true,"value":true})");
        ASSERT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").size() == 1; }, 10000));
        ASSERT_EQ(run.control("click cmdrecord"), R"({"ok":true,"value":true})");
        ASSERT_TRUE(pump_until([&] { return run.control("get cmdrecord text") != idle; }, 10000));
        ASSERT_TRUE(pump_until([&] { return commands_sent(sniffer).contains("recorderbegin"); }, 5000));

        way.close(run);

        ASSERT_TRUE(run.finished(30000)) << "the program did not end";
        ASSERT_TRUE(pump_until([] { return nothing_running(); }, 30000));
        // Both went out before "offline", this machine's last word.
        const QStringList sent = commands_sent(sniffer);
        const qsizetype offline = sent.indexOf("offline");
        EXPECT_GE(offline, 0) << sent.join(' ').toStdString();
        EXPECT_TRUE(sent.indexOf("off") >= 0 && sent.indexOf("off") < offline) << sent.join(' ').toStdString();
        EXPECT_TRUE(sent.indexOf("recorderend") >= 0 && sent.indexOf("recorderend") < offline)
            << sent.join(' ').toStdString();
    }
}

TEST_F(LessonEnd, AKilledRunsEncoderIsEndedByTheNextStart)
{
    const QString folder = dir.filePath("teacher");
    install(folder);
    QStringList encoder;
    {
        ProgramRun killed(folder);
        ASSERT_TRUE(killed.start());
        ASSERT_EQ(killed.control("click cmdencoder"), R"({"ok":true,"value":true})");
        ASSERT_TRUE(pump_until([&] { return (encoder = sandbox_processes("ffmpeg")).size() == 1; }, 60000));
        killed.program.kill();
        ASSERT_TRUE(killed.finished(60000));
    }
    pump_for(500);
    ASSERT_EQ(sandbox_processes("ffmpeg"), encoder) << "the encoder did not outlive its run";

    ProgramRun next(folder);
    ASSERT_TRUE(next.start());
    // Nothing clicked: the start alone ends it.
    EXPECT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, 60000));
    EXPECT_EQ(next.program.state(), QProcess::Running);
}

namespace {

// The second run finds the control port taken and says so in a message box
// before its window shows; answered with the keyboard, as a user would.
bool dismiss_port_message()
{
    QString box;
    pump_until([&] {
        // The box is the small window of the program's title.
        for (const QString& id : shell("xdotool search --onlyvisible --name 'ArdenvaTamselQorin' 2>/dev/null").split('\n')) {
            const QRegularExpressionMatch size =
                QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(shell("xdotool getwindowgeometry " + id));
            if (size.hasMatch() && size.captured(1).toInt() < 500 && size.captured(2).toInt() < 300)
                box = id;
        }
        return !box.isEmpty();
    }, 60000);
    if (box.isEmpty())
        return false;
    shell("xdotool windowfocus " + box + " key Return");
    return true;
}

}  // namespace

TEST_F(LessonEnd, ASecondRunLeavesTheFirstRunsPlayerAndRecordingAlone)
{
    const QString folder = dir.filePath("student");
    install(folder);
    ProgramRun first(folder);
    ASSERT_TRUE(first.start());
    send_raw(teacher_says(MessageKind::On), 9022);
    QStringList player;
    ASSERT_TRUE(pump_until([&] { return (player = sandbox_processes("ffplay")).size() == 1; }, 60000));
    send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
    ASSERT_TRUE(records_into(folder));
    QElapsedTimer recorded;
    recorded.start();

    // The same user starts it again from the same folder, tries to record
    // there, and closes it.
    ProgramRun second(folder, "control2");
    second.launch();
    ASSERT_TRUE(dismiss_port_message()) << "the second run showed no message";
    ASSERT_TRUE(second.answers());
    second.control("click cmdrecord");
    EXPECT_TRUE(pump_until([&] {
        return second.control("log").contains("no recording: recordfile.wav is being recorded into by process");
    }, 60000));
    second.control("click cmdexit");
    ASSERT_TRUE(second.finished(60000));

    EXPECT_EQ(sandbox_processes("ffplay"), player) << "the second run ended the first run's player";
    // The first run still records after the second has gone.
    ASSERT_TRUE(records_into(folder, QFileInfo(folder + "/recordfile.wav").size() + 100000));
    send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
    const double seconds = recorded.elapsed() / 1000.0;
    ASSERT_TRUE(pump_until([&] { return mp3s().size() == 1 && sandbox_processes("ffmpeg").isEmpty(); }, 60000));
    const Probe p = probe(recordings + mp3s().front());
    EXPECT_EQ(p.format, "mp3");
    EXPECT_GE(p.seconds, seconds) << "the first run's recording was cut or replaced";
    // Whatever the second run did to the player has long taken effect by now.
    EXPECT_EQ(sandbox_processes("ffplay"), player) << "the second run ended the first run's player";
    first.control("click cmdexit");
    EXPECT_TRUE(first.finished(60000));
}

TEST_F(LessonEnd, TwoRecordingsWithinOneSecondAreBothKept)
{
    // A student's window whose clock stands still, so that both recordings
    // fall within one second however long each takes here; the sandbox's
    // microphone, the real conversions and the teacher's messages.
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) {
        c.processes = make_system_process_control();
        c.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
    });
    w.classname = "c1";
    w.myname = "s1";
    w.mp4folder = recordings;
    ASSERT_TRUE(default_audio_input()) << "no audio input: run inside scripts/sandbox --sound";
    const QString idle = w.cmdrecord->text();
    for (int i = 0; i < 2; ++i) {
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::RecorderBegin), "10.213.7.9");
        ASSERT_TRUE(pump_until([&] { return w.cmdrecord->text() != idle; }, 60000)) << "no recording began";
        ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(f.folder() + "recordfile.wav") >= 0.5; }, 60000));
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::RecorderEnd), "10.213.7.9");
        ASSERT_TRUE(pump_until([&] { return w.cmdrecord->text() == idle; }, 60000));
    }
    QStringList made;
    ASSERT_TRUE(pump_until([&] { return (made = mp3s()).size() == 2 && sandbox_processes("ffmpeg").isEmpty(); },
                           60000))
        << made.join(' ').toStdString();
    // The first keeps the time stamp's name; the second, of the same second,
    // has the counter.
    EXPECT_EQ(made, QStringList({"2026-03-04_05-06-07.mp3", "2026-03-04_05-06-07_2.mp3"}));
    for (const QString& mp3 : made) {
        const Probe p = probe(recordings + mp3);
        EXPECT_EQ(p.format, "mp3") << mp3.toStdString();
        EXPECT_GT(p.seconds, 0.1) << mp3.toStdString();
    }
}

TEST_F(LessonEnd, ALostDisplayStillEndsTheRecordingAndMakesItsMp3)
{
    // A display of this test's own, so that only this program loses it.
    OwnDisplay xserver;
    const QString display = xserver.start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";

    const QString folder = dir.filePath("student");
    install(folder);
    ProgramRun run(folder);
    run.launch({{"DISPLAY", display}});
    ASSERT_TRUE(run.answers());
    send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
    ASSERT_TRUE(records_into(folder));
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(folder + "/recordfile.wav") >= 2; }, 60000));

    ASSERT_TRUE(xserver.lose());

    ASSERT_TRUE(run.finished(60000)) << "the program outlived its display";
    EXPECT_EQ(run.program.exitCode(), 1);   // the GUI framework's own way out
    ASSERT_TRUE(pump_until([&] { return mp3s().size() == 1 && sandbox_processes("ffmpeg").isEmpty(); }, 60000))
        << "no mp3 was made";
    // The program followed the conversion to its end on its way out.
    EXPECT_EQ(copies_of_the_capture(folder), QStringList()) << "a copy of the capture was left";
    const double captured = wav_seconds(folder + "/recordfile.wav");
    EXPECT_GT(captured, 1.5);
    const Probe p = probe(recordings + mp3s().front());
    EXPECT_EQ(p.format, "mp3");
    EXPECT_NEAR(p.seconds, captured, 0.1);
}

// A shut-down that waits for a recording's conversion happens however the
// program is closed meanwhile, once the mp3 is whole; what the class asks
// for during the wait (held back until its line has run) starts nothing.
TEST_F(LessonEnd, AShutdownWaitingForTheConversionHappensAndStartsNothingNewWhateverCloses)
{
    struct Closing {
        const char* name;
        std::function<void(ProgramRun&)> close;   // empty: the program is not closed
    };
    const Closing closings[] = {
        {"nothing closes", {}},
        {"a terminate", [](ProgramRun& r) { r.signal(SIGTERM); }},
        {"the exit button", [](ProgramRun& r) { r.control("click cmdexit"); }},
    };
    int n = 0;
    const auto check = [&](const Closing& c) {
        const QString folder = dir.filePath("shut" + QString::number(++n));
        const QString shutdown_log = folder + "/shutdown.log";
        ProgramRun run(folder);
        ASSERT_TRUE(start_recording_machine(run, folder, shutdown_log));
        pump_for(1000);

        send_raw(teacher_says(MessageKind::Shutdown), 9022);
        ASSERT_TRUE(pump_until(
            [&] { return run.control("log").contains("shutdown: waiting for the recording's conversion to end"); },
            10000));
        const double captured = wav_seconds(folder + "/recordfile.wav");
        ASSERT_GT(captured, 0.5);
        // Held back while the shut-down waits.
        send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
        send_raw(teacher_says(MessageKind::On), 9022);
        ASSERT_TRUE(conversion_waits(folder));
        if (c.close) {
            c.close(run);
            // Closed while the shut-down still waits for the conversion.
            ASSERT_TRUE(pump_until([&] { return run.control("get frmmain visible") == R"({"ok":true,"value":false})"; },
                                   60000))
                << run.control("get frmmain visible").toStdString();
            EXPECT_EQ(QFileInfo(shutdown_log).size(), 0);
        }
        open_gate(folder);

        ASSERT_TRUE(pump_until([&] { return QFileInfo(shutdown_log).size() > 0; }, 20000))
            << "the shut-down did not happen";
        // At the moment of the shut-down the mp3 is whole.
        ASSERT_EQ(mp3s().size(), 1u) << "the shut-down came before the conversion ended";
        const Probe p = probe(recordings + mp3s().front());
        EXPECT_EQ(p.format, "mp3");
        EXPECT_NEAR(p.seconds, captured, 0.1);

        if (c.close) {
            EXPECT_TRUE(run.finished(10000)) << "the program did not end after its shut-down";
        } else {
            // Until both held-back messages have been handled: refused, or a player started.
            pump_until(
                [&] {
                    const QByteArray log = run.control("log");
                    return (log.contains("shutdown under way: no recording started") &&
                            log.contains("shutdown under way: no player started")) ||
                           !sandbox_processes("ffplay").isEmpty();
                },
                10000);
            const QByteArray log = run.control("log");
            EXPECT_TRUE(log.contains("shutdown under way: no recording started"));
            EXPECT_TRUE(log.contains("shutdown under way: no player started"));
        }
        // Nothing new was started: no player, and the capture file is the
        // recording's, not a new one's.
        EXPECT_TRUE(sandbox_processes("ffplay").isEmpty());
        EXPECT_EQ(wav_seconds(folder + "/recordfile.wav"), captured);
        QFile ran(shutdown_log);
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        EXPECT_EQ(ran.readAll(), QByteArray("shutdown now\n"));
        run.end();
        ASSERT_TRUE(pump_until([&] { return nothing_running(); }, 10000));
    };
    for (const Closing& c : closings) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A copy of the capture stays only while its mp3 is not whole, however the
// program ended. Closed during a recording, the program follows the
// conversion after its window has gone: the copy goes once the mp3 is
// whole, and stays when the mp3 could not be made. Killed after its stop,
// it learns nothing: the next run's next recording lets go of the copy once
// its mp3 holds it whole, and keeps it when the mp3 could not be made.
TEST_F(LessonEnd, ACopyOfTheCaptureStaysOnlyWhileItsMp3IsNotWholeHoweverTheProgramEnded)
{
    struct Case {
        const char* name;
        bool killed;         // killed after its stop; else closed during the recording
        bool folder_fails;   // the recordings folder becomes read-only before the conversion writes
    };
    const Case cases[] = {{"closed, the mp3 made", false, false},
                          {"closed, the folder became read-only", false, true},
                          {"killed, the mp3 made", true, false},
                          {"killed, the folder became read-only", true, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath("machine" + QString::number(++n));
        recordings = folder + "/recordings/";
        ASSERT_TRUE(QDir().mkpath(recordings));
        ASSERT_EQ(shell("mount -t tmpfs -o size=16m tmpfs '" + recordings + "' && echo ok"), "ok");
        struct Unmount {
            QString at;
            ~Unmount() { shell("umount -l '" + at + "'"); }
        } unmount{recordings};
        install(folder);
        {
            ProgramRun run(folder);
            ASSERT_TRUE(run.start({{"PATH", gated_conversions_path(folder)}}));
            send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
            ASSERT_TRUE(records_into(folder));
            if (c.killed) {
                send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
                ASSERT_TRUE(conversion_waits(folder));
                run.program.kill();
            } else {
                run.control("click cmdexit");
                ASSERT_TRUE(conversion_waits(folder));
                ASSERT_TRUE(window_gone(run)) << "the window did not go";
            }
            if (c.folder_fails)
                ASSERT_EQ(shell("mount -o remount,ro '" + recordings + "' && echo ok"), "ok");
            open_gate(folder);
            ASSERT_TRUE(run.finished(60000)) << "the program did not end";
            ASSERT_TRUE(pump_until([&] { return sandbox_processes("ffmpeg").isEmpty(); }, 60000));
        }
        EXPECT_EQ(mp3s().size(), c.folder_fails ? 0 : 1);
        const QStringList first = copies_of_the_capture(folder);
        // Only a run that could not follow its conversion leaves the copy of a whole mp3.
        ASSERT_EQ(first.size(), c.killed || c.folder_fails ? 1 : 0) << first.join(' ').toStdString();
        if (c.folder_fails)
            ASSERT_EQ(shell("mount -o remount,rw '" + recordings + "' && echo ok"), "ok");

        ProgramRun next(folder);
        ASSERT_TRUE(next.start());
        const QByteArray idle = next.control("get cmdrecord text");
        send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
        ASSERT_TRUE(pump_until([&] { return next.control("get cmdrecord text") != idle; }, 10000));
        pump_for(500);
        send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
        ASSERT_TRUE(pump_until([&] { return next.control("log").contains("录音结束，生成文件："); }, 15000));
        EXPECT_EQ(copies_of_the_capture(folder), c.folder_fails ? first : QStringList())
            << copies_of_the_capture(folder).join(' ').toStdString();
        next.control("click cmdexit");
        EXPECT_TRUE(next.finished(10000));
    }
}

// On an old classroom PC a conversion takes minutes. The teacher's next
// recording and demonstration do not wait for it: the student records and
// watches at once while the last recording's conversion still runs, and
// both recordings' mp3 files come out whole.
TEST_F(LessonEnd, ANewRecordingAndAPlayerStartWhileTheLastRecordingsConversionRuns)
{
    const QString folder = dir.filePath("student");
    ProgramRun run(folder);
    ASSERT_TRUE(start_recording_machine(run, folder, folder + "/shutdown.log"));
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(folder + "/recordfile.wav") >= 1.5; }, 60000));
    send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
    ASSERT_TRUE(conversion_waits(folder));
    QStringList kept;
    ASSERT_TRUE(pump_until([&] { return (kept = copies_of_the_capture(folder)).size() == 1; }, 60000));
    const double first = wav_seconds(folder + "/" + kept.front());

    send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
    send_raw(teacher_says(MessageKind::On), 9022);

    // Both while the conversion is still held at its gate.
    ASSERT_TRUE(pump_until([] { return !sandbox_processes("ffplay").isEmpty(); }, 60000)) << "no player started";
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(folder + "/recordfile.wav") >= 1.5; }, 60000))
        << "the new recording did not start";
    EXPECT_FALSE(QFileInfo::exists(folder + "/gate"));
    EXPECT_EQ(mp3s().size(), 0);
    send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
    send_raw(teacher_says(MessageKind::Off), 9022);
    // The second conversion, too, reads a kept copy of its own.
    ASSERT_TRUE(pump_until([&] { return copies_of_the_capture(folder).size() == 2; }, 60000));
    open_gate(folder);

    ASSERT_TRUE(pump_until([&] { return mp3s().size() == 2 && sandbox_processes("ffmpeg").isEmpty(); }, 60000));
    const double second = wav_seconds(folder + "/recordfile.wav");
    EXPECT_GT(second, 1.5);
    const QStringList made = mp3s();
    EXPECT_NEAR(probe(recordings + made[0]).seconds, first, 0.1) << made[0].toStdString();
    EXPECT_NEAR(probe(recordings + made[1]).seconds, second, 0.1) << made[1].toStdString();
    run.control("click cmdexit");
    EXPECT_TRUE(run.finished(60000));
}

// A run that has lost its display (a logout takes the X server down first)
// lets go of the class's port before it follows its recording's conversion:
// the same user's next run, started at once, hears its class while the old
// conversion still runs, and the old recording's mp3 is whole.
TEST_F(LessonEnd, ARunThatLostItsDisplayLetsTheNextRunHearTheClassWhileItsConversionRuns)
{
    OwnDisplay xserver;
    const QString display = xserver.start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    const QString folder = dir.filePath("student");
    install(folder);
    ProgramRun lost(folder);
    lost.launch({{"DISPLAY", display}, {"PATH", gated_conversions_path(folder)}});
    ASSERT_TRUE(lost.answers());
    send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(folder + "/recordfile.wav") >= 1.5; }, 60000));

    ASSERT_TRUE(xserver.lose());
    ASSERT_TRUE(conversion_waits(folder));
    QStringList kept;
    ASSERT_TRUE(pump_until([&] { return (kept = copies_of_the_capture(folder)).size() == 1; }, 60000));
    const double captured = wav_seconds(folder + "/" + kept.front());

    ProgramRun next(folder, "control2");
    ASSERT_TRUE(next.start()) << "the next run did not come up";
    send_raw(teacher_says(MessageKind::On), 9022);
    EXPECT_TRUE(pump_until([] { return !sandbox_processes("ffplay").isEmpty(); }, 60000))
        << "the next run did not hear the class: " << next.control("log").toStdString();
    // All of it while the old run still follows its conversion.
    EXPECT_EQ(lost.program.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(folder + "/gate"));

    open_gate(folder);
    ASSERT_TRUE(lost.finished(60000)) << "the old run did not end after its conversion";
    ASSERT_TRUE(pump_until([&] { return mp3s().size() == 1 && sandbox_processes("ffmpeg").isEmpty(); }, 60000));
    const Probe p = probe(recordings + mp3s().front());
    EXPECT_EQ(p.format, "mp3");
    EXPECT_NEAR(p.seconds, captured, 0.1);
    EXPECT_EQ(copies_of_the_capture(folder), QStringList()) << "a copy of the capture was left";
    send_raw(teacher_says(MessageKind::Off), 9022);
    next.control("click cmdexit");
    EXPECT_TRUE(next.finished(60000));
}

// Once its window has gone, a program that follows a recording's conversion
// still ends on a signal, without waiting for the conversion; the
// conversion goes on by itself and makes the mp3 whole, and the capture's
// copy stays for the next run (it cannot know the mp3 whole).
TEST_F(LessonEnd, ASignalEndsAProgramThatFollowsItsConversionWithoutItsWindow)
{
    const int requests[] = {SIGTERM, SIGHUP, SIGINT};
    for (const int sig : requests) {
        SCOPED_TRACE(strsignal(sig));
        const QString folder = dir.filePath(QString("machine%1").arg(sig));
        ProgramRun run(folder);
        ASSERT_TRUE(start_recording_machine(run, folder, folder + "/shutdown.log"));
        ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(folder + "/recordfile.wav") >= 1.5; }, 60000));
        run.control("click cmdexit");
        ASSERT_TRUE(conversion_waits(folder));
        ASSERT_TRUE(window_gone(run)) << "the window did not go";
        QStringList kept;
        ASSERT_TRUE(pump_until([&] { return (kept = copies_of_the_capture(folder)).size() == 1; }, 60000));
        const double captured = wav_seconds(folder + "/" + kept.front());

        run.signal(sig);

        ASSERT_TRUE(run.finished(60000)) << "the program did not end on its signal";
        EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(QFileInfo::exists(folder + "/gate"));   // the conversion was still held
        open_gate(folder);
        ASSERT_TRUE(pump_until([&] { return mp3s().size() == 1 && sandbox_processes("ffmpeg").isEmpty(); }, 60000));
        const Probe p = probe(recordings + mp3s().front());
        EXPECT_EQ(p.format, "mp3");
        EXPECT_NEAR(p.seconds, captured, 0.1);
        EXPECT_EQ(copies_of_the_capture(folder), kept);
    }
}
