// What the real program starts is on its own: it holds none of the
// program's files or sockets, so a player started during a recording never
// stops the next one, and a signal to the program's process group (Ctrl+C,
// a closed terminal, a kill of the group) reaches only the program, whose
// closing then stops the demonstration's encoder once and keeps its mp4.
// The installed program in the sandbox, with its microphone, real ffmpeg and
// ffplay.
#include "../net/udp_support.h"
#include "core/messages.h"
#include "program_run.h"
#include "sandbox.h"
#include "stream_support.h"
#include "system_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <linux/kcmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const std::string teacher_guid = "{0A0B0C0D-0000-4000-8000-00000000CAFE}";

QByteArray teacher_says(MessageKind kind)
{
    return QByteArray::fromStdString(build_message(kind, Sender{teacher_guid, "c1", "t1"}));
}

std::vector<int> descriptors_of(pid_t pid)
{
    std::vector<int> fds;
    const QDir dir("/proc/" + QString::number(pid) + "/fd");
    for (const QString& fd : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        fds.push_back(fd.toInt());
    std::sort(fds.begin(), fds.end());
    return fds;
}

// The descriptors of `started` above 2 that are one open file with one of
// `program`'s (the kernel compares them: only an inherited descriptor is).
std::vector<int> descriptors_shared_with(pid_t started, pid_t program)
{
    std::vector<int> shared;
    const std::vector<int> ours = descriptors_of(program);
    for (int fd : descriptors_of(started)) {
        if (fd <= 2)
            continue;
        for (int own : ours)
            if (::syscall(SYS_kcmp, started, program, KCMP_FILE, fd, own) == 0) {
                shared.push_back(fd);
                break;
            }
    }
    return shared;
}

// True when descriptor 0 of `started` is the program's own input (one open
// file with the program's descriptor 0).
bool reads_input_of(pid_t started, pid_t program)
{
    return ::syscall(SYS_kcmp, started, program, KCMP_FILE, 0, 0) == 0;
}

// What descriptor 0 of `pid` is: a path, or "pipe:[inode]".
QString input_of(pid_t pid)
{
    char target[256] = "";
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), target, sizeof target - 1);
    return n > 0 ? QString::fromUtf8(target, int(n)) : QString();
}

class StartedPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SANDBOX();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the sandbox's X server";
        recordings = dir.filePath("recordings/");
        ASSERT_TRUE(QDir().mkpath(recordings));
    }
    // The program installed in `folder`, of class "c1".
    void install(const QString& folder, const QByteArray& extra_config = "")
    {
        install_student(folder, recordings, extra_config);
    }
    QStringList files(const char* pattern) const
    {
        return QDir(recordings).entryList({pattern}, QDir::Files, QDir::Name);
    }

    EndsLeftovers leftovers;
    QTemporaryDir dir;
    QString recordings;
};

}  // namespace

TEST_F(StartedPrograms, ARecordingStartsAgainWhileThePlayerStartedDuringTheLastOneRuns)
{
    const QString folder = dir.filePath("student");
    install(folder);
    ProgramRun run(folder);
    ASSERT_TRUE(run.start());
    const QByteArray idle = run.control("get cmdrecord text");
    const QString capture = folder + "/recordfile.wav";
    const auto record = [&] {
        run.control("click cmdrecord");
        return pump_until([&] { return run.control("get cmdrecord text") != idle; }, 10000) &&
               pump_until([&] { return QFileInfo(capture).size() > 100000; }, 10000);
    };
    const auto stop = [&] {
        run.control("click cmdrecord");
        return pump_until([&] { return run.control("get cmdrecord text") == idle; }, 10000);
    };

    ASSERT_TRUE(record()) << "the first recording did not start";
    // The teacher demonstrates: the player starts while the capture file is open.
    send_raw(teacher_says(MessageKind::On), 9022);
    QStringList player;
    ASSERT_TRUE(pump_until([&] { return (player = sandbox_processes("ffplay")).size() == 1; }, 10000));
    EXPECT_EQ(descriptors_shared_with(player.front().toInt(), run.pid()), std::vector<int>{})
        << "the player holds descriptors of the program";
    ASSERT_TRUE(stop());

    // The next recording, while the player still runs.
    EXPECT_TRUE(record()) << run.control("log").toStdString();
    ASSERT_TRUE(stop());
    EXPECT_EQ(sandbox_processes("ffplay"), player);

    QStringList made;
    ASSERT_TRUE(pump_until([&] { return (made = files("*.mp3")).size() == 2 && sandbox_processes("ffmpeg").isEmpty(); },
                           20000))
        << made.join(' ').toStdString();
    for (const QString& mp3 : made) {
        const Probe p = probe(recordings + mp3);
        EXPECT_EQ(p.format, "mp3") << mp3.toStdString();
        EXPECT_GT(p.seconds, 0.5) << mp3.toStdString();
    }
    run.control("click cmdexit");
    EXPECT_TRUE(run.finished(10000));
}

TEST_F(StartedPrograms, AViewerOrFolderWindowOpenedDuringARecordingHoldsOnlyTheStandardDescriptors)
{
    // Stand-ins for the help viewer and the file manager, found first in the
    // search path: each becomes a program that runs until it is ended.
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char* name : {"evince", "nautilus"}) {
        const QString script = bin + "/" + name;
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec \"$0-held\" infinity\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        ASSERT_TRUE(QFile::copy("/bin/sleep", script + "-held"));
    }
    const QString folder = dir.filePath("student");
    install(folder);
    // The help document the help button opens.
    QFile manual(folder + "/KP51734_ArdenvaTamselQorin版安装使用手册.pdf");
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    ProgramRun run(folder);
    ASSERT_TRUE(run.start({{"PATH", bin + ":" + qEnvironmentVariable("PATH")}}));
    const QByteArray idle = run.control("get cmdrecord text");
    run.control("click cmdrecord");
    ASSERT_TRUE(pump_until([&] { return QFileInfo(folder + "/recordfile.wav").size() > 10000; }, 10000));

    struct Case {
        QByteArray button;
        QString program;
    };
    for (const Case& c : {Case{"cmdhelp", "evince-held"}, Case{"cmdmedia", "nautilus-held"}}) {
        SCOPED_TRACE(c.button.toStdString());
        leftovers.names << c.program;
        run.control("click " + c.button);
        QStringList started;
        ASSERT_TRUE(pump_until([&] { return (started = sandbox_processes(c.program)).size() == 1; }, 10000));
        const pid_t pid = started.front().toInt();
        // Once it sleeps, the files its start opens for a moment are closed.
        ASSERT_TRUE(pump_until([&] {
            QFile wchan("/proc/" + QString::number(pid) + "/wchan");
            return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("pause");
        }, 30000));
        EXPECT_EQ(descriptors_of(pid), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(descriptors_shared_with(pid, run.pid()), std::vector<int>{});
        ::kill(pid, SIGKILL);
    }
    run.control("click cmdrecord");
    EXPECT_TRUE(pump_until([&] { return run.control("get cmdrecord text") == idle; }, 10000));
    run.control("click cmdexit");
    EXPECT_TRUE(run.finished(10000));
}

// The program's input is a pipe that holds a "q" and stays open, as a
// terminal's input holds the keys typed there: ffmpeg takes a "q" on its
// input for "quit at once". Nothing the program starts reads that input, so
// the recording's conversion makes its mp3 whole, and neither the
// conversion nor the player has the program's input as its own.
TEST_F(StartedPrograms, AQWaitingOnTheProgramsInputEndsNothingItStartsAndTheRecordingsMp3IsWhole)
{
    // The conversion waits for the test before it converts, so that what it
    // has as its input can be looked at while it runs.
    const QString bin = dir.filePath("bin");
    const QString go = dir.filePath("go");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile script(bin + "/ffmpeg");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n[ \"$1\" = -i ] && while [ ! -e '" + go.toUtf8() +
                 "' ]; do sleep 0.05; done\nexec /usr/bin/ffmpeg \"$@\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    const QString folder = dir.filePath("student");
    install(folder);
    ProgramRun run(folder);
    ASSERT_TRUE(run.start({{"PATH", bin + ":" + qEnvironmentVariable("PATH")}}));
    ASSERT_TRUE(input_of(run.pid()).startsWith("pipe:")) << input_of(run.pid()).toStdString();
    run.program.write("q");
    ASSERT_TRUE(run.program.waitForBytesWritten(10000));

    const QByteArray idle = run.control("get cmdrecord text");
    const QString capture = folder + "/recordfile.wav";
    run.control("click cmdrecord");
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(capture) > 1.5; }, 30000)) << "no recording";
    run.control("click cmdrecord");
    ASSERT_TRUE(pump_until([&] { return run.control("get cmdrecord text") == idle; }, 10000));
    QStringList conversion;
    ASSERT_TRUE(pump_until([&] { return (conversion = sandbox_processes("ffmpeg")).size() == 1; }, 30000))
        << "no conversion";
    EXPECT_FALSE(reads_input_of(conversion.front().toInt(), run.pid())) << "the conversion reads the program's input";
    EXPECT_EQ(input_of(conversion.front().toInt()), "/dev/null");
    QFile gate(go);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();

    ASSERT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, 60000)) << "the conversion did not end";
    QByteArray log;
    ASSERT_TRUE(pump_until([&] {
        log = run.control("log");
        return log.contains("录音结束，生成文件：") || log.contains("录音转换失败");
    }, 30000)) << log.toStdString();
    EXPECT_TRUE(log.contains("录音结束，生成文件：")) << log.toStdString();
    const QStringList made = files("*.mp3");
    ASSERT_EQ(made.size(), 1);
    const Probe p = probe(recordings + made.front());
    EXPECT_EQ(p.format, "mp3");
    EXPECT_GT(p.seconds, 1.5);
    EXPECT_GT(p.seconds, wav_seconds(capture) - 0.5) << "the mp3 is cut";

    // The teacher demonstrates: the player has an input of its own too.
    send_raw(teacher_says(MessageKind::On), 9022);
    QStringList player;
    ASSERT_TRUE(pump_until([&] { return (player = sandbox_processes("ffplay")).size() == 1; }, 10000));
    EXPECT_FALSE(reads_input_of(player.front().toInt(), run.pid())) << "the player reads the program's input";
    run.control("click cmdexit");
    EXPECT_TRUE(run.finished(10000));
}

namespace {

// How many H.264 sequence parameter sets (start code, NAL type 7) the stream
// has carried to `s` so far: the encoder sends one with every group of
// frames, so they count the video it has encoded.
int sequence_headers_read(int s)
{
    int found = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(s, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return found;
        for (ssize_t i = 0; i + 3 < n; ++i)
            if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1 && (buffer[i + 3] & 0x1F) == 7)
                ++found;
    }
}

}  // namespace

TEST_F(StartedPrograms, ASignalToTheProgramsWholeProcessGroupKeepsTheDemonstrationsMp4Whole)
{
    struct Case {
        const char* what;
        int signal;
    };
    const Case cases[] = {{"Ctrl+C", SIGINT}, {"a closed terminal", SIGHUP}, {"a kill of the group", SIGTERM}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath("teacher" + QString::number(++n));
        recordings = folder + "/recordings/";
        ASSERT_TRUE(QDir().mkpath(recordings));
        install(folder, R"(,"idrecordmp4":true)");
        ProgramRun run(folder);
        ASSERT_TRUE(run.start({}, true));
        ASSERT_EQ(::getpgid(run.pid()), run.pid());
        const int stream = join_stream();
        ASSERT_GE(stream, 0);
        struct Closes {
            int fd;
            ~Closes() { ::close(fd); }
        } closes{stream};
        ASSERT_EQ(run.control("click cmdencoder"), R"({"ok":true,"value":true})");
        // The encoder runs, takes interrupts, and has encoded a second of
        // video (six groups of five frames) for the class and its mp4.
        QStringList mp4s, encoder;
        int headers = 0;
        ASSERT_TRUE(pump_until([&] {
            mp4s = files("*.mp4");
            encoder = sandbox_processes("ffmpeg");
            headers += sequence_headers_read(stream);
            return mp4s.size() == 1 && encoder.size() == 1 && catches_interrupt(encoder.front().toInt()) && headers >= 6;
        }, 30000)) << "no demonstration was recorded";

        ::kill(-run.pid(), c.signal);

        ASSERT_TRUE(run.finished(30000)) << "the program did not end";
        // The encoder finishes its file, if need be after the window has gone.
        ASSERT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, 30000));
        const Probe p = probe(recordings + mp4s.front());
        EXPECT_TRUE(p.format.contains("mp4")) << p.format.toStdString();
        EXPECT_GT(p.seconds, 0);
    }
}
