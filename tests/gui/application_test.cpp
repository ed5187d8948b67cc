// An error escaping a click handler is shown to the user and the program goes on.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Application, AnErrorInAClickHandlerIsShownAndTheLoopGoesOn)
{
    QPushButton button("抓屏");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("发送失败");
    });
    button.show();

    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    // The click has returned with the box still open: it waits for nobody.
    QString shown;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->close();
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shown, "发送失败");
}

#include "ui/widgets.h"

namespace {

QStringList open_boxes()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            texts << box->text();
    texts.sort();
    return texts;
}

}  // namespace

// One box per cause at a time: the same cause again brings its box forward
// with the latest text; once answered, the cause opens a new one.
TEST(Application, ACauseHasOneBoxAtATimeWhichSaysTheLatest)
{
    tell_user(nullptr, "recording", "t", "first");
    tell_user(nullptr, "conversion", "t", "other");
    tell_user(nullptr, "recording", "t", "second");
    EXPECT_EQ(open_boxes(), QStringList({"other", "second"}));

    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text() == "second")
            box->accept();
    tell_user(nullptr, "recording", "t", "third");
    EXPECT_EQ(open_boxes(), QStringList({"other", "third"}));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->close();
}
