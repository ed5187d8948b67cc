// Remote shut-down with real sockets and a real student program, inside the
// sandbox. The `shutdown` found first in PATH there is a stand-in that only
// writes its arguments to $ORVANTA_SHUTDOWN_LOG.
#include "../gui/settings_shutdown_support.h"
#include "../net/udp_support.h"
#include "core/messages.h"
#include "program_run.h"
#include "sandbox.h"
#include "system_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sees every IPv4 frame that leaves the sandbox's interface d0, by reading
// at the far end of its veth pair: what the program broadcasts.
class WireTap {
public:
    WireTap()
    {
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_IP));
        if (fd_ < 0)
            return;
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_IP);
        at.sll_ifindex = int(if_nametoindex("d1"));
        ok = at.sll_ifindex > 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~WireTap()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Payloads of the UDP datagrams to `port` seen so far.
    QList<QByteArray> take(quint16 port)
    {
        QList<QByteArray> out;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (size_t(n) < sizeof(iphdr))
                continue;
            const auto* ip = reinterpret_cast<const iphdr*>(buf);
            const size_t ihl = size_t(ip->ihl) * 4;
            if (ip->protocol != IPPROTO_UDP || size_t(n) < ihl + sizeof(udphdr))
                continue;
            const auto* udp = reinterpret_cast<const udphdr*>(buf + ihl);
            if (ntohs(udp->dest) != port)
                continue;
            out.append(QByteArray(buf + ihl + sizeof(udphdr), int(n - ssize_t(ihl + sizeof(udphdr)))));
        }
        return out;
    }
    bool ok = false;

private:
    int fd_ = -1;
};

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ShutdownSystem, StudentProgramAnnouncesOfflineAndRunsShutdownNowForItsClassOnly)
{
    REQUIRE_SANDBOX();
    QTemporaryDir dir;
    ASSERT_TRUE(install_program(QDir(dir.path()), R"({"classname":"c1","myname":"s1"})"));
    const QString shutdown_log = dir.filePath("shutdown.log");

    WireTap tap;
    ASSERT_TRUE(tap.ok) << "no packet socket on d1";

    ProgramRun run(dir.path());
    // The window appears after the control port has been opened.
    ASSERT_TRUE(run.start({{"ORVANTA_SHUTDOWN_LOG", shutdown_log}})) << "the program showed no window";
    tap.take(9022);   // its start-up announcements

    const std::string teacher = "{0A0B0C0D-0000-4000-8000-00000000FEED}";
    const QByteArray other_class =
        QByteArray::fromStdString(build_message(MessageKind::Shutdown, Sender{teacher, "c2", ""}));
    const QByteArray own_class =
        QByteArray::fromStdString(build_message(MessageKind::Shutdown, Sender{teacher, "c1", ""}));
    for (int i = 0; i < 3; ++i)
        send_raw(other_class, 9022);
    // Datagrams are handled in the order they arrive: once the picture that a
    // "monitormode" sent after them asks for goes out, they have been handled.
    send_raw(QByteArray::fromStdString(build_message(MessageKind::MonitorMode, Sender{teacher, "c1", ""})), 9022);
    QList<QByteArray> sent;
    ASSERT_TRUE(pump_until([&] {
        sent += tap.take(9022);
        return std::any_of(sent.begin(), sent.end(), [](const QByteArray& p) { return p.startsWith("\x89PNG"); });
    }, 60000)) << "the program did not answer \"monitormode\"";
    EXPECT_TRUE(read_file(shutdown_log).isEmpty()) << "another class's shut-down was obeyed";
    for (const QByteArray& payload : sent)
        EXPECT_FALSE(payload.contains("\"cmd\":\"offline\"")) << "another class's shut-down was obeyed";

    for (int i = 0; i < 3; ++i)
        send_raw(own_class, 9022);
    // First "offline" goes out, three times ...
    int offline = 0;
    pump_until([&] {
        for (const QByteArray& payload : tap.take(9022))
            if (payload.contains("\"cmd\":\"offline\"") && payload.contains("\"classname\":\"c1\""))
                ++offline;
        return offline >= 3;
    }, 60000);
    EXPECT_GE(offline, 3) << "\"offline\" went out three times";
    // ... then the shell runs "shutdown now", found first in PATH.
    ASSERT_TRUE(pump_until([&] { return !read_file(shutdown_log).isEmpty(); }, 60000))
        << "the stand-in shutdown was not run";
    pump_for(300);
    // The three copies are handled once unless the program's own "offline"
    // echo comes back between two of them: the repeat filter remembers only
    // the datagram received last, so a later copy then counts again.
    const QList<QByteArray> runs = read_file(shutdown_log).split('\n');
    ASSERT_GE(runs.size(), 2);
    for (qsizetype i = 0; i + 1 < runs.size(); ++i)
        EXPECT_EQ(runs[i], QByteArray("shutdown now"));
    EXPECT_LE(runs.size() - 1, 3);

    // The program saves nothing and keeps running.
    EXPECT_EQ(run.program.state(), QProcess::Running);
}

TEST(ShutdownSystem, ADesktopPathWithoutSbinStillReachesTheSystemsShutdown)
{
    REQUIRE_SANDBOX();
    // Before anything is sent: the file the system's shutdown resolves to is,
    // in this sandbox's private mount namespace, the recording stand-in, and
    // the desktop's PATH alone finds no shutdown at all.
    const QString system_shutdown = QFileInfo(QStringLiteral("/usr/sbin/shutdown")).canonicalFilePath();
    ASSERT_FALSE(system_shutdown.isEmpty());
    ASSERT_TRUE(read_file(system_shutdown).contains("Stand-in for the system's shutdown"))
        << system_shutdown.toStdString() << " is not the stand-in";
    const QString desktop_path = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    for (const QString& folder : desktop_path.split(':'))
        ASSERT_FALSE(QFileInfo::exists(folder + "/shutdown")) << folder.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(install_program(QDir(dir.path()), R"({"classname":"c1","myname":"s1"})"));
    const QString shutdown_log = dir.filePath("shutdown.log");
    ProgramRun run(dir.path());
    ASSERT_TRUE(run.start({{"PATH", desktop_path}, {"ORVANTA_SHUTDOWN_LOG", shutdown_log}}))
        << "the program showed no window";

    const QByteArray own_class = QByteArray::fromStdString(
        build_message(MessageKind::Shutdown, Sender{"{0A0B0C0D-0000-4000-8000-00000000FEED}", "c1", ""}));
    for (int i = 0; i < 3; ++i)
        send_raw(own_class, 9022);
    ASSERT_TRUE(pump_until([&] { return !read_file(shutdown_log).isEmpty(); }, 60000))
        << "the system's shutdown was not reached";
    EXPECT_TRUE(read_file(shutdown_log).startsWith("shutdown now\n"));
}

TEST(ShutdownSystem, TeacherSendsThreeCopiesToOneSeatOrToEveryone)
{
    REQUIRE_SANDBOX();
    Listener listener;
    ASSERT_TRUE(listener.ok);
    WindowsFixture f;
    f.write_config(R"({"classname":"c1","myname":"t","iamteacher":true,"totalnumber":4})");
    Tfrmmain& w = f.make_all([](MainContext& c) { c.network = true; });
    // The teacher's messages go to the listener's port instead of the control port.
    w.control_port = listener.port();
    w.seats.lbip = {"10.213.7.99", "127.0.0.1"};
    w.seats.lbstname = {"甲", "乙"};
    w.seats.lbonline = {"10", "10", "0"};
    w.mirror_seat_lists();
    const QByteArray message = QByteArray::fromStdString(
        build_message(MessageKind::Shutdown, Sender{w.myguid.toStdString(), "c1", ""}));

    auto boxes = std::make_shared<QStringList>();
    when_modal<Tfrmconfirm>(&w, [&](Tfrmconfirm* d) {
        close_next_message_box(&w, boxes);
        d->Button1->click();
    });
    set_tag(w.Menushutdown, 1);
    w.MenushutdownClick(w.Menushutdown);
    QList<Received> got = listener.collect(3);
    ASSERT_EQ(got.size(), 3);
    for (const Received& r : got)
        EXPECT_EQ(r.data, message);

    when_modal<Tfrmconfirm>(&w, [&](Tfrmconfirm* d) {
        close_next_message_box(&w, boxes);
        d->Button1->click();
    });
    w.cmdshutdownClick(w.cmdshutdown);
    got = listener.collect(3);
    ASSERT_EQ(got.size(), 3) << "the broadcast reaches this host's own sockets";
    for (const Received& r : got)
        EXPECT_EQ(r.data, message);
    EXPECT_EQ(boxes->size(), 2);
}
