// Sending control messages without a network: what the window would send.
#include "receiver_window.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh ReceiverWindow built with `false`. The constructor fixes the guid, class
// name and name so the expected JSON can be written out literally. It also clears the record of
// sent datagrams so that only the test's own sends are counted.
class Sending : public ::testing::Test {
protected:
    Sending()
    {
        w().myguid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
        w().classname = "三年二班";
        // The slash in the name comes back escaped as `\/` in every expected payload, so it shows
        // how the builders escape a slash.
        w().myname = "李/雷";
        w().context.sent->clear();
    }
    Tfrmmain& w() { return rw.w(); }
    ReceiverWindow rw{false};
};

} // namespace

TEST_F(Sending, BuildersBroadcastThreeCopiesOfTheirMessage)
{
    // Each case pairs a builder with the exact bytes it must send. The Timer1Timer payload carries
    // no myname key, unlike the other two.
    struct Case {
        const char* name;
        std::function<void(Tfrmmain&)> call;
        QByteArray text;
    } cases[] = {
        {"offline", [](Tfrmmain& m) { m.offline(nullptr); },
         R"({"guid":"{01234567-89AB-CDEF-0123-456789ABCDEF}","cmd":"offline","classname":"三年二班","myname":"李\/雷"})"},
        {"sendbroading", [](Tfrmmain& m) { m.sendbroading(); },
         R"({"guid":"{01234567-89AB-CDEF-0123-456789ABCDEF}","cmd":"onbroading","classname":"三年二班","myname":"李\/雷"})"},
        {"Timer1Timer", [](Tfrmmain& m) { m.Timer1Timer(nullptr); },
         R"({"guid":"{01234567-89AB-CDEF-0123-456789ABCDEF}","cmd":"iamteacher","classname":"三年二班"})"},
    };
    for (const auto& c : cases) {
        // Clearing before each case ties the count of three to this builder alone.
        w().context.sent->clear();
        c.call(w());
        ASSERT_EQ(w().context.sent->size(), 3) << c.name;
        for (const auto& d : *w().context.sent) {
            // An empty host is what a broadcast records, as the empty-address call in the next
            // test shows.
            EXPECT_EQ(d.host, QString()) << c.name;
            EXPECT_EQ(d.port, 9022) << c.name;
            EXPECT_EQ(d.payload, c.text) << c.name;
        }
    }
}

TEST_F(Sending, SendcmdudpToOneAddressOrBroadcast)
{
    w().sendcmdudp("10.213.7.9", "abc");
    // The expected payload for "é" is its two UTF-8 bytes, so text goes out as UTF-8.
    w().sendcmdudp("", "é");
    // Two calls of three copies each make six: entries 0 to 2 belong to the address and entries 3
    // to 5 to the broadcast.
    ASSERT_EQ(w().context.sent->size(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w().context.sent->at(i).host, QString("10.213.7.9"));
        EXPECT_EQ(w().context.sent->at(i).payload, QByteArray("abc"));
        EXPECT_EQ(w().context.sent->at(3 + i).host, QString());
        EXPECT_EQ(w().context.sent->at(3 + i).payload, QByteArray("\xc3\xa9"));
    }
}

TEST_F(Sending, EmptyClassAndNameAreSentAsEmptyStrings)
{
    w().classname.clear();
    w().myname.clear();
    w().offline(nullptr);
    ASSERT_FALSE(w().context.sent->isEmpty());
    EXPECT_EQ(w().context.sent->first().payload,
              QByteArray(R"({"guid":"{01234567-89AB-CDEF-0123-456789ABCDEF}","cmd":"offline","classname":"","myname":""})"));
}

TEST_F(Sending, OneDatagramOfRawBytes)
{
    // The length is passed explicitly and the bytes are not text, so the payload must come back
    // byte for byte. Unlike the builders, which send three copies, this call sends one.
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QString error;
    EXPECT_TRUE(w().send_datagram_once("", png, &error));
    ASSERT_EQ(w().context.sent->size(), 1);
    EXPECT_EQ(w().context.sent->first().payload, png);
    EXPECT_EQ(w().context.sent->first().host, QString());
    EXPECT_EQ(w().context.sent->first().port, 9022);
}

TEST_F(Sending, NoServerIsOpenedWithoutNetwork)
{
    // Without a network, activation reports success, yet neither socket object is created.
    EXPECT_TRUE(w().activate_udp_server());
    EXPECT_EQ(w().IdUDPServer1, nullptr);
    EXPECT_EQ(w().IdUDPClient1, nullptr);
}
