// A real demonstration inside the sandbox: the main window's encoder button
// starts ffmpeg grabbing the sandbox's X display, H.264 arrives on the
// multicast stream, "on" from another machine runs ffplay on it in a window
// of its own, "off" ends it, and the second click interrupts the encoder and
// sends "off".
#include "app/tfrmmain.h"
#include "core/messages.h"
#include "platform/linux/process_linux.h"
#include "control_sniffer.h"
#include "sandbox.h"
#include "stream_support.h"
#include "system_support.h"
#include "../gui/recording_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the stream for up to `seconds`; true once an H.264 sequence parameter
// set (start code, NAL type 7) has arrived.
bool stream_carries_h264(int s, int seconds)
{
    std::string seen;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    while (Clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            continue;
        seen.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t i = 0; i + 4 < seen.size(); ++i)
            if (seen[i] == 0 && seen[i + 1] == 0 && seen[i + 2] == 1 && (seen[i + 3] & 0x1F) == 7)
                return true;
        if (seen.size() > (1 << 20))
            seen.erase(0, seen.size() - 8);
    }
    return false;
}

// Bounded wait for another process or a datagram; the window keeps handling
// its events meanwhile.
template <class F> bool eventually(F f, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        QCoreApplication::processEvents();
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return f();
}

// Another machine of the class: broadcasts its control messages, three copies.
void broadcast_from_peer(MessageKind kind)
{
    const std::string text =
        build_message(kind, Sender{"{11111111-2222-3333-4444-555555555555}", "c1", "s2"});
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9022);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    for (int i = 0; i < 3; ++i)
        ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(s);
}

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// True once a player window with that title is open. Whether it covers the
// screen is not looked at: without a window manager nothing enlarges it, and
// on this screen a plain window of the stream's size covers it anyway.
bool player_window_titled(const QString& title)
{
    for (const QString& id : xdotool({"search", "--class", "ffplay"}).split('\n', Qt::SkipEmptyParts))
        if (xdotool({"getwindowname", id}) == title)
            return true;
    return false;
}

TEST(RealDemonstration, EncoderStreamsPlayerShowsAndTheStopSendsOff)
{
    REQUIRE_SANDBOX();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the sandbox's X server (scripts/sandbox --x)";
    QTemporaryDir dir;
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());

    const int stream = join_stream();
    ASSERT_GE(stream, 0);
    ControlSniffer sniffer;
    ASSERT_TRUE(sniffer.ok());

    {
        MainContext context;
        context.argv0 = dir.filePath("orvanta");
        context.processes = make_system_process_control();
        context.network = true;
        Tfrmmain w(context);
        w.classname = "c1";
        w.myname = "t1";
        // Recorded too, into a folder whose name the shell must not read.
        const QString folder = dir.filePath("录屏 $(touch hit) 'x'") + "/";
        ASSERT_TRUE(QDir().mkpath(folder));
        w.idrecordmp4 = true;
        w.mp4folder = folder;
        // Only what the clicks and messages make it send goes out: not the
        // presence announcement that its timer sends every 15 seconds.
        w.Timeronline->stop();
        sniffer.sent();

        // Demonstrate: the encoder runs (once its shell has become it) and
        // the stream carries H.264.
        w.cmdencoder->click();
        std::vector<pid_t> encoders;
        eventually([&] { return (encoders = linux_processes::own_processes("ffmpeg", ProgRole::Encoder)).size() == 1; },
                   60);
        ASSERT_EQ(encoders.size(), 1u) << w.runExe.toStdString();
        EXPECT_TRUE(stream_carries_h264(stream, 60));

        // "on" from another machine of the class: this machine watches too,
        // a real ffplay opens its window on the stream (the full-screen
        // option is checked in the player's command line), and the encoder
        // button is disabled meanwhile.
        broadcast_from_peer(MessageKind::On);
        EXPECT_TRUE(eventually([] { return !linux_processes::own_processes("ffplay", ProgRole::Player).empty(); }, 60));
        EXPECT_TRUE(eventually([] { return player_window_titled("桌面分享"); }, 60));
        EXPECT_TRUE(w.isplaying);
        EXPECT_FALSE(w.cmdencoder->isEnabled());

        // "off" from it ends the player and enables both buttons again.
        broadcast_from_peer(MessageKind::Off);
        EXPECT_TRUE(eventually([&] { return !w.isplaying; }, 60));
        // Killed, it is gone once the system has taken it down.
        EXPECT_TRUE(eventually([] { return linux_processes::own_processes("ffplay", ProgRole::Any).empty(); }, 60));
        ASSERT_TRUE(w.cmdencoder->isEnabled());
        EXPECT_EQ(linux_processes::own_processes("ffmpeg", ProgRole::Encoder), encoders);

        // The second click stops the encoder and tells the class.
        sniffer.sent();
        w.cmdencoder->click();
        EXPECT_TRUE(eventually([] { return linux_processes::own_processes("ffmpeg", ProgRole::Any).empty(); }, 60));
        const std::string off = build_message(
            MessageKind::Off, Sender{w.myguid.toStdString(), w.classname.toStdString(), w.myname.toStdString()});
        EXPECT_EQ(sniffer.sent(), std::vector<std::string>(3, off));

        // The interrupted encoder finished its mp4 file, and nothing else ran.
        const QStringList files = QDir(folder).entryList({"*.mp4"}, QDir::Files);
        ASSERT_EQ(files.size(), 1);
        QFile mp4(folder + files[0]);
        ASSERT_TRUE(mp4.open(QIODevice::ReadOnly));
        const QByteArray bytes = mp4.readAll();
        EXPECT_EQ(bytes.mid(4, 4), "ftyp");
        EXPECT_TRUE(bytes.contains("moov"));
        EXPECT_FALSE(QFile::exists(dir.filePath("hit")));
        EXPECT_FALSE(QFile::exists("hit"));

        linux_processes::signal_own_processes("ffmpeg", ProgRole::Any, SIGKILL);
        linux_processes::signal_own_processes("ffplay", ProgRole::Any, SIGKILL);
    }
    ::close(stream);
    QDir::setCurrent(old_cwd);
}

// A recorded demonstration into a folder that cannot take its mp4: the
// encoder runs without the mp4 (with it, it ended at once on the file and
// the class's players showed nothing), the class's stream comes, and the
// window says that this demonstration is not recorded.
TEST(RealDemonstration, AFolderThatCannotTakeTheMp4StillStreamsToTheClass)
{
    REQUIRE_SANDBOX();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs the sandbox's X server (scripts/sandbox --x)";
    struct Case {
        const char* name;
        const char* mount;   // nullptr: the folder is missing
    };
    for (const Case& c : {Case{"a missing folder", nullptr}, Case{"a read-only folder", "ro,size=1m"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString old_cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString folder = dir.filePath("recordings");
        struct Unmount {
            QString at;
            ~Unmount()
            {
                if (!at.isEmpty())
                    shell("umount -l '" + at + "'");
            }
        } unmount;
        if (c.mount) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(shell("mount -t tmpfs -o " + QString(c.mount) + " tmpfs '" + folder + "' && echo ok"), "ok");
            unmount.at = folder;
        }
        // A socket joined after the last case's encoder has gone: nothing of it is read.
        const int stream = join_stream();
        ASSERT_GE(stream, 0);
        ControlSniffer sniffer;
        ASSERT_TRUE(sniffer.ok());
        MessageBoxCatcher boxes;
        {
            MainContext context;
            context.argv0 = dir.filePath("orvanta");
            context.processes = make_system_process_control();
            context.network = true;
            Tfrmmain w(context);
            w.classname = "c1";
            w.myname = "t1";
            w.idrecordmp4 = true;
            w.mp4folder = folder + "/";
            w.Timeronline->stop();
            sniffer.sent();

            w.cmdencoder->click();
            const std::string on = build_message(
                MessageKind::On, Sender{w.myguid.toStdString(), w.classname.toStdString(), w.myname.toStdString()});
            EXPECT_EQ(sniffer.sent(), std::vector<std::string>(3, on));
            EXPECT_FALSE(w.runExe.contains(".mp4")) << w.runExe.toStdString();
            EXPECT_EQ(boxes.texts(), QStringList{"录屏文件夹不可写，本次演示不录屏：" + folder});

            // The stream comes, and the encoder that sends it runs on.
            EXPECT_TRUE(stream_carries_h264(stream, 60));
            EXPECT_EQ(linux_processes::own_processes("ffmpeg", ProgRole::Encoder).size(), 1u);

            w.cmdencoder->click();
            EXPECT_TRUE(eventually([] { return linux_processes::own_processes("ffmpeg", ProgRole::Any).empty(); }, 60));
            EXPECT_TRUE(QDir(folder).entryList({"*.mp4"}, QDir::Files).isEmpty());
            EXPECT_TRUE(QDir(dir.path()).entryList({"*.mp4"}, QDir::Files).isEmpty());
            linux_processes::signal_own_processes("ffmpeg", ProgRole::Any, SIGKILL);
        }
        ::close(stream);
        QDir::setCurrent(old_cwd);
    }
}

}  // namespace
