// The UDP server and client on real sockets.
#include "net/udp.h"
#include "sandbox.h"
#include "udp_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct Recorder {
    QList<Received> got;
    UdpServer::Handler handler()
    {
        return [this](const QByteArray& data, const QString& peer) { got.append({data, peer}); };
    }
};

// A server on a free port whose handler records every datagram.
class ListeningServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SANDBOX();
        server.set_handler(rec.handler());
        ASSERT_TRUE(server.activate(0));
    }
    UdpServer server;
    Recorder rec;
};

} // namespace

TEST(UdpServer, SecondServerOnTheSamePortFailsToBind)
{
    REQUIRE_SANDBOX();
    UdpServer first;
    QString error;
    ASSERT_TRUE(first.activate(9022, &error)) << error.toStdString();
    EXPECT_TRUE(first.is_active());
    EXPECT_EQ(first.local_port(), 9022);

    UdpServer second;
    EXPECT_FALSE(second.activate(9022, &error));
    EXPECT_FALSE(second.is_active());
    EXPECT_FALSE(error.isEmpty());

    // A plain socket that asks to share the address is refused too.
    QUdpSocket sharing;
    EXPECT_FALSE(sharing.bind(QHostAddress::AnyIPv4, 9022, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

    first.deactivate();
    EXPECT_TRUE(second.activate(9022, &error)) << error.toStdString();
}

TEST_F(ListeningServer, ReportsIpv4PeersInDottedDecimal)
{

    send_raw("hello", server.local_port());
    ASSERT_TRUE(pump_until([&] { return rec.got.size() == 1; }));
    EXPECT_EQ(rec.got[0].data, QByteArray("hello"));
    EXPECT_EQ(rec.got[0].peer, QString("127.0.0.1"));

    EXPECT_EQ(peer_text(QHostAddress("::ffff:10.213.7.9")), QString("10.213.7.9"));
    EXPECT_EQ(peer_text(QHostAddress("10.0.0.1")), QString("10.0.0.1"));
    EXPECT_EQ(peer_text(QHostAddress("::1")), QString("::1"));
}

TEST_F(ListeningServer, ListensOnIpv6WhereAvailable)
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "no IPv6 here";
    ASSERT_TRUE(server.listens_on_ipv6());

    probe.writeDatagram("six", QHostAddress::LocalHostIPv6, server.local_port());
    ASSERT_TRUE(pump_until([&] { return rec.got.size() == 1; }));
    EXPECT_EQ(rec.got[0].peer, QString("::1"));
}

TEST_F(ListeningServer, DeliversEmptyAndLargestDatagramsWhole)
{

    QByteArray big(65000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    send_raw(QByteArray(), server.local_port());
    send_raw(big, server.local_port());
    send_raw(QByteArray(), server.local_port());
    send_raw(QByteArray(), server.local_port());
    send_raw("after", server.local_port());
    ASSERT_TRUE(pump_until([&] { return rec.got.size() == 5; })) << rec.got.size();
    EXPECT_TRUE(rec.got[0].data.isEmpty());
    EXPECT_EQ(rec.got[1].data, big);
    EXPECT_TRUE(rec.got[2].data.isEmpty());
    EXPECT_TRUE(rec.got[3].data.isEmpty());
    EXPECT_EQ(rec.got[4].data, QByteArray("after"));
}

TEST_F(ListeningServer, HandlesDatagramsOneAtATimeInArrivalOrder)
{

    QUdpSocket s;
    for (int i = 0; i < 50; ++i)
        s.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, server.local_port());
    ASSERT_TRUE(pump_until([&] { return rec.got.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(rec.got[i].data, QByteArray::number(i));
}

// A handler that pauses with the event loop running, as the program's
// handlers do: the datagram that arrives meanwhile waits and is handled after
// the first one has returned, while a timer keeps firing during the pause.
TEST(UdpServer, DatagramDuringAHandlersPauseIsHandledAfterIt)
{
    REQUIRE_SANDBOX();
    UdpServer server;
    QStringList trace;
    int ticks_during_pause = 0;
    bool pausing = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (pausing)
            ++ticks_during_pause;
    });
    timer.start(20);

    QUdpSocket s;
    server.set_handler([&](const QByteArray& data, const QString&) {
        trace << "enter " + QString::fromUtf8(data);
        if (data == "first") {
            s.writeDatagram("second", QHostAddress::LocalHost, server.local_port());
            pausing = true;
            // Paused until the timer has fired and the datagram has waited in
            // the server's socket for a few turns of the loop.
            int turns_waiting = 0;
            pump_until([&] { return ticks_during_pause > 0 && datagram_waits_in(server) && ++turns_waiting > 5; });
            pausing = false;
        }
        trace << "leave " + QString::fromUtf8(data);
    });
    ASSERT_TRUE(server.activate(0));

    s.writeDatagram("first", QHostAddress::LocalHost, server.local_port());
    ASSERT_TRUE(pump_until([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace, QStringList({"enter first", "leave first", "enter second", "leave second"}));
    EXPECT_GT(ticks_during_pause, 0);
}

// A message box opened by the handler holds further datagrams back until it
// is closed, as any nested event loop inside the handling does.
TEST(UdpServer, NestedEventLoopInTheHandlerHoldsDatagramsBack)
{
    REQUIRE_SANDBOX();
    UdpServer server;
    QStringList trace;
    QUdpSocket s;
    server.set_handler([&](const QByteArray& data, const QString&) {
        trace << "enter " + QString::fromUtf8(data);
        if (data == "first") {
            QEventLoop box;
            s.writeDatagram("second", QHostAddress::LocalHost, server.local_port());
            // Closed once the datagram has waited in the server's socket for
            // a few turns of its loop (or after half a minute).
            QTimer poll;
            int turns_waiting = 0;
            const QDeadlineTimer deadline(30000);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if ((datagram_waits_in(server) && ++turns_waiting > 5) || deadline.hasExpired())
                    box.quit();
            });
            poll.start(10);
            box.exec();
        }
        trace << "leave " + QString::fromUtf8(data);
    });
    ASSERT_TRUE(server.activate(0));
    s.writeDatagram("first", QHostAddress::LocalHost, server.local_port());
    ASSERT_TRUE(pump_until([&] { return trace.size() == 4; }));
    EXPECT_EQ(trace, QStringList({"enter first", "leave first", "enter second", "leave second"}));
}

// Other code that runs the event loop (a click's pause, a modal dialog) does
// not hold datagrams back.
TEST_F(ListeningServer, DatagramsAreHandledDuringOtherCodesPause)
{

    int seen_inside = -1;
    QTimer::singleShot(0, [&] {
        send_raw("during", server.local_port());
        pump_until([&] { return !rec.got.isEmpty(); });
        seen_inside = int(rec.got.size());
    });
    ASSERT_TRUE(pump_until([&] { return seen_inside >= 0; }));
    EXPECT_EQ(seen_inside, 1);
}

TEST(UdpServer, AnExceptionDropsOnlyThatDatagram)
{
    REQUIRE_SANDBOX();
    UdpServer server;
    QList<QByteArray> done;
    server.set_handler([&](const QByteArray& data, const QString&) {
        if (data.startsWith("bad"))
            throw std::runtime_error("broken datagram");
        done << data;
    });
    ASSERT_TRUE(server.activate(0));

    QUdpSocket s;
    for (const char* d : {"one", "bad1", "two", "bad2", "three"})
        s.writeDatagram(d, QHostAddress::LocalHost, server.local_port());
    ASSERT_TRUE(pump_until([&] { return done.size() == 3; }));
    EXPECT_EQ(done, QList<QByteArray>({"one", "two", "three"}));
    EXPECT_FALSE(server.is_handling());
}

// ---- client -----------------------------------------------------------------

TEST(UdpClient, BroadcastsTo255OnThePort)
{
    REQUIRE_SANDBOX();
    Listener listener(9022);
    ASSERT_TRUE(listener.ok);
    UdpClient client;
    EXPECT_FALSE(client.is_active());
    QString error;
    ASSERT_TRUE(client.send_datagram("to all", QString(), 9022, &error)) << error.toStdString();
    EXPECT_TRUE(client.is_active());

    const auto got = listener.collect(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].data, QByteArray("to all"));
    EXPECT_EQ(got[0].peer, QString("10.213.7.1"));   // leaves through the host's one interface
}

TEST(UdpClient, SendsToOneAddress)
{
    REQUIRE_SANDBOX();
    Listener listener;
    ASSERT_TRUE(listener.ok);
    UdpClient client;
    ASSERT_TRUE(client.send_datagram("just you", "127.0.0.1", listener.port()));
    const auto got = listener.collect(1);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].data, QByteArray("just you"));
    EXPECT_EQ(got[0].peer, QString("127.0.0.1"));
}

TEST(UdpClient, FailedActivationIsTriedAgain)
{
    REQUIRE_SANDBOX();
    UdpClient client;
    client.set_local_address(QHostAddress("192.0.2.77"));   // not an address of this host
    QString error;
    EXPECT_FALSE(client.activate(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(client.is_active());
    EXPECT_FALSE(client.send_datagram("x", "127.0.0.1", 9, &error));

    client.set_local_address(QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_TRUE(client.activate(&error)) << error.toStdString();
    EXPECT_TRUE(client.is_active());
    EXPECT_NE(client.local_port(), 0);
}

TEST(UdpClient, ReportsWhatCannotBeSent)
{
    REQUIRE_SANDBOX();
    UdpClient client;
    struct Case {
        QByteArray data;
        QString host;
    } cases[] = {
        {QByteArray(70000, 'x'), "127.0.0.1"},   // larger than any datagram
        {"x", "no.such.host"},                    // not an address
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(client.send_datagram(c.data, c.host, 9, &error)) << c.host.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // The socket stays usable.
    Listener listener;
    EXPECT_TRUE(client.send_datagram("after", "127.0.0.1", listener.port()));
    EXPECT_EQ(listener.collect(1).size(), 1);
}

// Datagrams that come one by one, some empty, each after the previous one
// was handled: none is left unreported in the socket.
TEST_F(ListeningServer, KeepsDeliveringDatagramsThatTrickleIn)
{
    QUdpSocket s;
    const QList<QByteArray> sequence = {QByteArray(), QByteArray(), "after", QByteArray(), "again"};
    for (const auto& d : sequence) {
        const auto before = rec.got.size();
        s.writeDatagram(d, QHostAddress::LocalHost, server.local_port());
        ASSERT_TRUE(pump_until([&] { return rec.got.size() == before + 1; })) << "lost after " << before;
        EXPECT_EQ(rec.got.last().data, d);
    }
}

// Senders keep sending while handlers pause: every datagram is handled once,
// in order, and never inside another one's handling.
TEST(UdpServer, StreamWhileHandlersPause)
{
    REQUIRE_SANDBOX();
    UdpServer server;
    QList<QByteArray> done;
    int depth = 0, deepest = 0;
    QUdpSocket s;
    int next = 0;
    const int total = 40;
    server.set_handler([&](const QByteArray& data, const QString&) {
        deepest = qMax(deepest, ++depth);
        done << data;
        // Two more datagrams arrive during every third handling's pause.
        if (data.toInt() % 3 == 0) {
            for (int i = 0; i < 2 && next < total; ++i)
                s.writeDatagram(QByteArray::number(next++), QHostAddress::LocalHost, server.local_port());
            pump_for(30);
        }
        --depth;
    });
    ASSERT_TRUE(server.activate(0));
    while (next < total) {
        s.writeDatagram(QByteArray::number(next++), QHostAddress::LocalHost, server.local_port());
        pump_for(next % 4 == 0 ? 20 : 0);
    }
    ASSERT_TRUE(pump_until([&] { return done.size() == total; })) << done.size();
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(done[i], QByteArray::number(i));
    EXPECT_EQ(deepest, 1);
}
