// Closing ends what this machine started for its class, as its own stops
// do: "off" for its demonstration, "recorderend" for the class recording its
// teacher's click began; both go out before "offline", whatever else runs.
#include "core/messages.h"
#include "receiver_window.h"
#include "recording_support.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// For each case a window in the given role does its `before` steps and is then closed. The
// datagrams sent by the close are compared byte for byte with the expected kinds, in order.
TEST(ClosingEndsWhatItStartedForTheClass, OffForItsDemonstrationRecorderEndForItsClassRecording)
{
    struct Case {
        const char* name;
        bool teacher;
        std::function<void(Tfrmmain&)> before;
        // Each kind listed here becomes three identical payloads in the expected list. A case of
        // {Off, Offline} therefore expects six datagrams: three "off", then three "offline".
        QList<MessageKind> expected;   // what closing sends, in order
    };
    // Turns a pointer to a button member into a step that clicks that button, so a case can say
    // which stream button was pressed before closing.
    const auto click = [](QToolButton* Tfrmmain::*button) { return [button](Tfrmmain& w) { (w.*button)->click(); }; };
    const auto receive = [](MessageKind kind) {
        return [kind](Tfrmmain& w) {
            w.IdUDPServer1UDPRead(ReceiverWindow::message(kind, other_guid_a, w.classname), "10.213.7.42");
        };
    };
    // Runs `a` and then `b` on the same window. Clicking one button twice starts what it runs and
    // then stops it again.
    const auto both = [](std::function<void(Tfrmmain&)> a, std::function<void(Tfrmmain&)> b) {
        return [a, b](Tfrmmain& w) {
            a(w);
            b(w);
        };
    };
    const Case cases[] = {
        {"idle", true, [](Tfrmmain&) {}, {MessageKind::Offline}},
        {"demonstrating", false, click(&Tfrmmain::cmdencoder), {MessageKind::Off, MessageKind::Offline}},
        {"a demonstration stopped", true, both(click(&Tfrmmain::cmdencoder), click(&Tfrmmain::cmdencoder)),
         {MessageKind::Offline}},
        {"the teacher's class recording", true, click(&Tfrmmain::cmdrecord),
         {MessageKind::RecorderEnd, MessageKind::Offline}},
        {"the teacher's class recording stopped", true, both(click(&Tfrmmain::cmdrecord), click(&Tfrmmain::cmdrecord)),
         {MessageKind::Offline}},
        {"demonstrating and the class recording", true, both(click(&Tfrmmain::cmdrecord), click(&Tfrmmain::cmdencoder)),
         {MessageKind::Off, MessageKind::RecorderEnd, MessageKind::Offline}},
        // Another machine's recording and its demonstration are not this machine's to end.
        {"recording for another teacher", true, receive(MessageKind::RecorderBegin), {MessageKind::Offline}},
        {"a student's own recording", false, click(&Tfrmmain::cmdrecord), {MessageKind::Offline}},
        {"watching", false, receive(MessageKind::On), {MessageKind::Offline}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        f.write_config(c.teacher ? R"({"classname":"c1","myname":"t1","iamteacher":true})"
                                 : R"({"classname":"c1","myname":"s1"})");
        Tfrmmain& w = f.make();
        // Checks that the config's "iamteacher" really set the role, so the teacher cases do not
        // run as a student.
        ASSERT_EQ(w.idteacher, c.teacher);
        give_microphone(w);
        c.before(w);
        // Drops what the `before` steps sent, such as their own "on" or "recorderbegin", so only
        // the close's datagrams are compared.
        f.sent().clear();

        w.close();

        QList<QByteArray> expected;
        // The expected payloads are built from the window's own guid, class and name, so a message
        // sent under another class or name does not match.
        const Sender me{w.myguid.toStdString(), w.classname.toStdString(), w.myname.toStdString()};
        for (MessageKind kind : c.expected)
            for (int copy = 0; copy < 3; ++copy)
                expected << QByteArray::fromStdString(build_message(kind, me));
        QList<QByteArray> sent;
        for (const SentDatagram& d : f.sent())
            sent << d.payload;
        // Comparing the whole list checks order and count as well: a missing copy, an extra
        // message or "offline" sent before "off" fails.
        EXPECT_EQ(sent, expected);
    }
}

}  // namespace
