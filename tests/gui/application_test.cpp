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
