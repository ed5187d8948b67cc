// The main window's sending and receiving on real sockets, inside the sandbox.
#include "net/udp.h"
#include "receiver_window.h"
#include "sandbox.h"
#include "udp_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QString own_guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";

// A window on the network whose server hands each datagram both to the
// window's handler and to a list, so tests see what arrived and what the
// window made of it.
class Wire : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SANDBOX();
        rw = std::make_unique<ReceiverWindow>(true);
        ASSERT_NE(w().IdUDPServer1, nullptr);
        ASSERT_TRUE(w().IdUDPServer1->is_active());
        w().myguid = own_guid;
        w().classname = "三年二班";
        w().myname = "李/雷";
        w().IdUDPServer1->set_handler([this](const QByteArray& data, const QString& peer) {
            arrived.append({data, peer});
            w().IdUDPServer1UDPRead(data, peer);
        });
        // Whatever start-up sent has arrived and is forgotten: it was sent
        // before a datagram of no class sent now, which arrives after it.
        send_as_other(barrier, 1);
        ASSERT_TRUE(pump_until([&] {
            return std::any_of(arrived.begin(), arrived.end(), [](const Received& r) { return r.data == barrier; });
        }));
        arrived.clear();
        w().Memodebug->clear();
        w().DLCMDSTR.clear();
    }
    Tfrmmain& w() { return rw->w(); }

    // Waits for `count` datagrams, then a little longer to see no more come.
    QList<Received> wait_for(int count)
    {
        pump_until([&] { return arrived.size() >= count; });
        pump_for(150);
        return arrived;
    }

    // Another machine of the class, sending three copies as the program does.
    void send_as_other(const QByteArray& text, int copies = 3)
    {
        for (int i = 0; i < copies; ++i)
            other.writeDatagram(text, QHostAddress::LocalHost, 9022);
    }

    std::unique_ptr<ReceiverWindow> rw;
    QList<Received> arrived;
    QUdpSocket other;
    static inline const QByteArray barrier = R"({"cmd":"barrier","classname":"none"})";
};

} // namespace

TEST_F(Wire, BytesOfEveryKindAsTheyArrive)
{
    const QByteArray g = own_guid.toUtf8();
    struct Case {
        MessageKind kind;
        QByteArray bytes;
    } cases[] = {
        {MessageKind::Online, R"({"guid":")" + g + R"(","cmd":"online","classname":"三年二班","myname":"李\/雷"})"},
        {MessageKind::Offline, R"({"guid":")" + g + R"(","cmd":"offline","classname":"三年二班","myname":"李\/雷"})"},
        {MessageKind::IamTeacher, R"({"guid":")" + g + R"(","cmd":"iamteacher","classname":"三年二班"})"},
        {MessageKind::On, R"({"guid":")" + g + R"(","count":100,"cmd":"on","guid":")" + g +
                              R"(","classname":"三年二班","myname":"李\/雷"})"},
        {MessageKind::Off, R"({"guid":")" + g + R"(","count":100,"cmd":"off","guid":")" + g +
                               R"(","classname":"三年二班","myname":"李\/雷"})"},
        {MessageKind::OnBroading, R"({"guid":")" + g + R"(","cmd":"onbroading","classname":"三年二班","myname":"李\/雷"})"},
        {MessageKind::MonitorMode, R"({"guid":")" + g + R"(","cmd":"monitormode","classname":"三年二班","myname":"李\/雷"})"},
        {MessageKind::Shutdown, R"({"guid":")" + g + R"(","cmd":"shutdown","classname":"三年二班"})"},
        {MessageKind::RecorderBegin, R"({"guid":")" + g + R"(","cmd":"recorderbegin","classname":"三年二班"})"},
        {MessageKind::RecorderEnd, R"({"guid":")" + g + R"(","cmd":"recorderend","classname":"三年二班"})"},
    };
    for (const auto& c : cases) {
        arrived.clear();
        const Sender me{own_guid.toStdString(), "三年二班", "李/雷"};
        w().sendcmdudp("", QString::fromStdString(build_message(c.kind, me)));
        const auto got = wait_for(3);
        ASSERT_EQ(got.size(), 3) << message_cmd(c.kind);
        for (const auto& r : got) {
            EXPECT_EQ(r.data, c.bytes) << message_cmd(c.kind);
            EXPECT_EQ(r.peer, QString("10.213.7.1"));   // a broadcast, through the host's interface
        }
    }
    // Own echoes: none was acted on but "offline", which counts from anyone.
    EXPECT_EQ(w().Memodebug->toPlainText(), "下线, ip: 10.213.7.1 , guid: " + own_guid);
}

TEST_F(Wire, OwnBuildersSendThreeCopies)
{
    for (auto* call : {+[](Tfrmmain& m) { m.offline(nullptr); }, +[](Tfrmmain& m) { m.sendbroading(); },
                       +[](Tfrmmain& m) { m.Timer1Timer(nullptr); }}) {
        arrived.clear();
        call(w());
        const auto got = wait_for(3);
        ASSERT_EQ(got.size(), 3);
        EXPECT_EQ(got[0].data, got[1].data);
        EXPECT_EQ(got[1].data, got[2].data);
    }
}

TEST_F(Wire, SendToOneAddress)
{
    w().sendcmdudp("127.0.0.1", "to one");
    const auto got = wait_for(3);
    ASSERT_EQ(got.size(), 3);
    for (const auto& r : got) {
        EXPECT_EQ(r.data, QByteArray("to one"));
        EXPECT_EQ(r.peer, QString("127.0.0.1"));
    }
}

TEST_F(Wire, FailedFirstCopyIsLoggedOnceAndNothingIsSent)
{
    struct Case {
        QString ip;
        QString str;
    } cases[] = {
        {"", QString(70000, 'x')},          // larger than any datagram
        {"127.0.0.1", QString(70000, 'x')},
        {"no.such.host", "short"},          // not an address
    };
    for (const auto& c : cases) {
        w().Memodebug->clear();
        arrived.clear();
        w().sendcmdudp(c.ip, c.str);
        EXPECT_EQ(rw->count_logged("发送错误！"), 1) << c.ip.toStdString();
        EXPECT_GT(rw->log().first().size(), QString("发送错误！").size());   // the reason follows
        EXPECT_TRUE(wait_for(0).isEmpty());
    }
}

TEST_F(Wire, FailedActivationIsLoggedAndTriedAgain)
{
    delete w().IdUDPClient1;
    w().IdUDPClient1 = new UdpClient(&w());
    w().IdUDPClient1->set_local_address(QHostAddress("192.0.2.77"));   // not an address of this host
    w().sendcmdudp("", "first");
    w().sendcmdudp("", "second");
    EXPECT_EQ(rw->count_logged("udpclient打不开。"), 2);
    EXPECT_EQ(rw->count_logged("发送错误！"), 0);
    EXPECT_TRUE(wait_for(0).isEmpty());

    w().IdUDPClient1->set_local_address(QHostAddress(QHostAddress::AnyIPv4));
    w().sendcmdudp("", "third");
    EXPECT_EQ(wait_for(3).size(), 3);
    EXPECT_EQ(rw->count_logged("udpclient打不开。"), 2);
}

TEST_F(Wire, CopiesCollapseAndInterleavedCopiesCount)
{
    const QByteArray a = ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, w().classname);
    const QByteArray b = ReceiverWindow::message(MessageKind::IamTeacher, other_guid_b, w().classname);
    const QString line = rw->stamped("教师在线, ip: 127.0.0.1 , guid: ");

    send_as_other(a);
    wait_for(3);
    EXPECT_EQ(rw->count_logged(line), 1) << "three copies collapse to one handling";

    // The same text later, with nothing between.
    send_as_other(a);
    wait_for(6);
    EXPECT_EQ(rw->count_logged(line), 1) << "the same text later is ignored";

    for (int i = 0; i < 3; ++i) {
        send_as_other(b, 1);
        send_as_other(a, 1);
    }
    wait_for(12);
    EXPECT_EQ(rw->count_logged(line), 7) << "B,A,B,A,B,A is handled six times";
}

TEST_F(Wire, AcceptanceOnTheWire)
{
    const QString stamped = rw->stamped("教师在线, ip: 127.0.0.1 , guid: ");
    struct Case {
        const char* name;
        QByteArray text;
        bool handled;
    } cases[] = {
        {"own echo", ReceiverWindow::message(MessageKind::IamTeacher, own_guid, "三年二班"), false},
        {"other class", ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "三年一班"), false},
        {"without classname", R"({"guid":"{G}","cmd":"iamteacher"})", false},
        {"same class, other machine", ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "三年二班"), true},
    };
    for (const auto& c : cases) {
        w().Memodebug->clear();
        arrived.clear();
        send_as_other(c.text);
        wait_for(3);
        EXPECT_EQ(rw->count_logged(stamped), c.handled ? 1 : 0) << c.name;
    }

    // Without a class of its own, a message without "classname" is accepted.
    w().classname.clear();
    w().Memodebug->clear();
    send_as_other(R"({"guid":"{G}","cmd":"iamteacher"})" " ");
    wait_for(3);
    EXPECT_EQ(rw->count_logged(stamped), 1);
}

TEST_F(Wire, OfflineFromAnyone)
{
    w().Memodebug->clear();
    // Its own "offline", broadcast and delivered back.
    w().offline(nullptr);
    wait_for(3);
    EXPECT_TRUE(rw->logged("下线, ip: 10.213.7.1 , guid: " + own_guid));
    // Another class's.
    send_as_other(ReceiverWindow::message(MessageKind::Offline, other_guid_a, "别的班"));
    wait_for(6);
    EXPECT_TRUE(rw->logged("下线, ip: 127.0.0.1 , guid: " + other_guid_a));
}

TEST_F(Wire, EmptyDatagramAndTheLogLimit)
{
    const QByteArray m = ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "三年二班");
    auto fill = [&](int lines) {
        QStringList l;
        for (int i = 0; i < lines; ++i)
            l << "x";
        w().Memodebug->setPlainText(l.join('\n'));
    };
    send_as_other(m);
    wait_for(3);
    EXPECT_EQ(w().DLCMDSTR, QString::fromUtf8(m));

    fill(901);
    send_as_other(QByteArray(), 2);   // the second is a repeat
    wait_for(5);

    EXPECT_EQ(w().DLCMDSTR, QString());
    EXPECT_TRUE(w().Memodebug->document()->isEmpty()) << "901 lines: emptied";

    fill(900);
    send_as_other(R"({"guid":"{G}","cmd":"nothing","classname":"三年二班"})");
    wait_for(8);
    EXPECT_EQ(w().Memodebug->document()->blockCount(), 900) << "900 lines: kept";
}

// A datagram that arrives while the handling of another one pauses is handled
// after that handling, never inside it.
TEST_F(Wire, DatagramDuringAHandlersPauseWaitsForIt)
{
    QStringList trace;
    const QByteArray first = ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "三年二班");
    const QByteArray second = ReceiverWindow::message(MessageKind::IamTeacher, other_guid_b, "三年二班");
    w().IdUDPServer1->set_handler([&](const QByteArray& data, const QString& peer) {
        const QString kind = data == first ? "first" : "second";
        trace << "enter " + kind;
        w().IdUDPServer1UDPRead(data, peer);
        if (data == first) {
            send_as_other(second, 1);
            // The pause begins once the datagram waits in the server's socket.
            pump_until([&] { return datagram_waits_in(*w().IdUDPServer1); });
            w().PDelay(500);
        }
        trace << "leave " + kind;
    });
    send_as_other(first, 1);
    ASSERT_TRUE(pump_until([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace, QStringList({"enter first", "leave first", "enter second", "leave second"}));
    const QStringList log = rw->log();
    const auto a = log.indexOf(rw->stamped("教师在线, ip: 127.0.0.1 , guid: " + other_guid_a));
    const auto b = log.indexOf(rw->stamped("教师在线, ip: 127.0.0.1 , guid: " + other_guid_b));
    EXPECT_GE(a, 0);
    EXPECT_GT(b, a);
}

// A second instance on the machine cannot open the port: it says so, keeps
// starting, and can still send.
TEST(SecondInstance, FindsThePortTaken)
{
    REQUIRE_SANDBOX();
    ReceiverWindow first(true);
    ASSERT_TRUE(first.w().IdUDPServer1 && first.w().IdUDPServer1->is_active());
    QList<Received> at_first;
    first.w().IdUDPServer1->set_handler([&](const QByteArray& d, const QString& p) { at_first.append({d, p}); });

    QStringList boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        }
    });
    closer.start(20);
    ReceiverWindow second(true);
    closer.stop();

    EXPECT_EQ(boxes, QStringList({"端口已经被占用，可能程序已经启动j"}));
    EXPECT_FALSE(second.w().IdUDPServer1 && second.w().IdUDPServer1->is_active());

    // Its first announcement left before it tried the port.
    if (tag(second.w().Timeronline) >= 1) {
        pump_until([&] { return at_first.size() >= 3; });
        ASSERT_FALSE(at_first.isEmpty());
        EXPECT_TRUE(at_first[0].data.contains(R"("cmd":"online")"));
        EXPECT_TRUE(at_first[0].data.contains(second.w().myguid.toUtf8()));
    }

    // It still sends; the first instance hears it. What the second sent
    // before has arrived once a datagram sent after it has.
    const QByteArray barrier = R"({"cmd":"barrier","classname":"none"})";
    send_raw(barrier, 9022);
    ASSERT_TRUE(pump_until([&] { return !at_first.isEmpty() && at_first.last().data == barrier; }));
    at_first.clear();
    second.w().Timer1Timer(nullptr);
    pump_until([&] { return at_first.size() >= 3; });
    ASSERT_EQ(at_first.size(), 3);
    EXPECT_TRUE(at_first[0].data.contains(second.w().myguid.toUtf8()));
}
