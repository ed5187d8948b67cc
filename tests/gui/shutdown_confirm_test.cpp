// The shut-down confirmation dialog.
#include "settings_shutdown_support.h"
#include "ui/tfrmconfirm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// Checks the dialog straight after construction, with no exec, so each expected value comes from
// the constructor alone: the title, the 354 by 95 size, the stay-on-top flag, the question and
// both button captions.
TEST(ShutdownConfirm, StartsAsDesigned)
{
    Tfrmconfirm d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("远程关机"));
    EXPECT_EQ(d.size(), QSize(354, 95));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d.lblinfo->text(), QStringLiteral("要给所有学生机关机操作吗？"));
    EXPECT_EQ(d.Button1->text(), QStringLiteral("确定"));
    EXPECT_EQ(d.Button2->text(), QStringLiteral("取消"));
    // Button1 being the default button is what lets Return accept the dialog in the tests below
    // when no button has the focus.
    EXPECT_TRUE(d.Button1->isDefault());
}

// Each case builds a fresh dialog and closes it one way from inside its own modal loop, so exec
// returns that way's result; Return and Escape go to the dialog itself, not to a button.
TEST(ShutdownConfirm, EachWayOfClosingGivesItsResult)
{
    struct Case { const char* way; int result; };
    const Case cases[] = {{"ok", QDialog::Accepted}, {"cancel", QDialog::Rejected},
                          {"enter", QDialog::Accepted}, {"esc", QDialog::Rejected}, {"close", QDialog::Rejected}};
    for (const Case& c : cases) {
        Tfrmconfirm d;
        const std::string way = c.way;
        // The callback is armed before exec because exec blocks until the dialog closes; the
        // scheduled check finds the dialog once exec's loop makes it the active modal widget.
        when_modal<Tfrmconfirm>(&d, [way](Tfrmconfirm* w) {
            if (way == "ok")
                w->Button1->click();
            else if (way == "cancel")
                w->Button2->click();
            else if (way == "close")
                w->close();
            else {
                // Only "enter" and "esc" reach this branch, so any other name would be sent as
                // Escape.
                const int key = way == "enter" ? Qt::Key_Return : Qt::Key_Escape;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(w, &press);
            }
        });
        EXPECT_EQ(d.exec(), c.result) << c.way;
    }
}

// Return with no button focused presses the default Button1 and accepts; with Button2 focused,
// Return presses Button2 instead and the result is Rejected.
TEST(ShutdownConfirm, EnterPressesTheFocusedButton)
{
    struct Case { bool focus_cancel; int result; };
    const Case cases[] = {{false, QDialog::Accepted}, {true, QDialog::Rejected}};
    for (const Case& c : cases) {
        Tfrmconfirm d;
        const bool focus_cancel = c.focus_cancel;
        when_modal<Tfrmconfirm>(&d, [focus_cancel](Tfrmconfirm* w) {
            // Unless Button2 takes the focus, the key goes to the dialog, where the default button
            // answers Return.
            QWidget* target = w;
            if (focus_cancel) {
                w->Button2->setFocus();
                target = w->Button2;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            // A release follows the press, as a real key stroke gives.
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            // Whatever the key did not close, the test closes as cancelled.
            if (w->isVisible())
                w->done(-1);
        });
        // The streamed text names the failing case in the test output.
        EXPECT_EQ(d.exec(), c.result) << (c.focus_cancel ? "取消 focused" : "no button focused");
    }
}
