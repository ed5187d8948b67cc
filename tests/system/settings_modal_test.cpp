// While the settings dialog is open, the main window keeps handling the
// datagrams that reach its control port (inside the sandbox).
#include "../gui/settings_shutdown_support.h"
#include "../net/udp_support.h"
#include "core/messages.h"
#include "sandbox.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

// Polls inside the dialog's modal loop until `done` holds (or a minute has
// passed), then runs `then`.
void poll_modal(QObject* scope, std::function<bool()> done, std::function<void()> then,
                QDeadlineTimer deadline = QDeadlineTimer(60000))
{
    QTimer::singleShot(1, scope, [=] {
        if (done() || deadline.hasExpired()) {
            then();
            return;
        }
        poll_modal(scope, done, then, deadline);
    });
}

}  // namespace

TEST(SettingsModal, DatagramsAreHandledWhileTheDialogIsOpen)
{
    REQUIRE_SANDBOX();
    WindowsFixture f;
    f.write_config(R"({"classname":"c1","myname":"t","iamteacher":true,"totalnumber":4})");
    Tfrmmain& w = f.make_all([](MainContext& c) { c.network = true; });
    const QByteArray hello = QByteArray::fromStdString(
        build_message(MessageKind::Online, Sender{"{0A0B0C0D-0000-4000-8000-0000000000A1}", "c1", "学生甲"}));

    bool seen_while_open = false;
    when_modal<Tfrmclass>(&w, [&](Tfrmclass* d) {
        send_raw(hello, 9022);
        poll_modal(
            d, [&] { return !w.seats.lbstname.empty(); },
            [&, d] {
                seen_while_open = d->isVisible() && !w.seats.lbstname.empty();
                d->Button1->click();
            });
    });
    w.lblclassClick(w.lblclass);
    EXPECT_TRUE(seen_while_open);
    ASSERT_FALSE(w.seats.lbstname.empty());
    EXPECT_EQ(w.seats.lbstname.front(), "学生甲");
}
