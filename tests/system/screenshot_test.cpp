// The Linux picture step on a real X server: the desktop is captured at full
// size into "screenshot.png", and the datagram carries it at most 100 wide;
// over the sandbox's network the broadcast picture reaches the teacher's tile.
#include "main_window_fixture.h"
#include "sandbox.h"
#include "system_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>


TEST(Screenshot, DesktopAtFullSizeInTheFileAndShrunkInTheDatagram)
{
    REQUIRE_SANDBOX();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    f.sent().clear();

    // Something known on the desktop: a red square at (200, 300).
    QWidget marker;
    marker.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    marker.setStyleSheet("background: #ff0000;");
    marker.setAutoFillBackground(true);
    marker.setGeometry(200, 300, 120, 120);
    marker.show();
    // Until the X server shows it there.
    ASSERT_TRUE(pump_until([] {
        const QImage spot = QGuiApplication::primaryScreen()->grabWindow(0, 260, 360, 1, 1).toImage();
        return !spot.isNull() && QColor(spot.pixel(0, 0)) == QColor(255, 0, 0);
    }, 60000)) << "the marker never showed";

    w.cmdsavescreenClick(nullptr);

    const QSize desktop = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(desktop, QSize(1280, 720));
    const QImage file("screenshot.png");
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(file.size(), desktop);
    EXPECT_EQ(QColor(file.pixel(260, 360)), QColor(255, 0, 0));

    ASSERT_EQ(f.sent().size(), 1);
    EXPECT_TRUE(f.sent()[0].host.isEmpty());
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(f.sent()[0].payload, "PNG"));
    EXPECT_EQ(picture.size(), QSize(100, 56));
    EXPECT_EQ(w.ImageViewer1->bitmap.size(), QSize(100, 56));   // kept shrunk until the next screenshot
    // The red square is still there, small: around (20, 28) of the picture.
    const QColor c = picture.pixelColor(20, 28);
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);
}

TEST(Screenshot, BroadcastPictureReachesTheTeachersTileOverTheNetwork)
{
    REQUIRE_SANDBOX();
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) { c.network = true; });
    ASSERT_NE(w.IdUDPServer1, nullptr);
    // This machine is its own student at seat 0: its broadcast comes back to it.
    w.idteacher = true;
    w.totalnumber = 4;
    w.seats.lbip = {"10.213.7.1"};
    w.seats.lbstname = {"自己"};
    w.mirror_seat_lists();
    w.cmdresetlocationClick(&w);
    ASSERT_EQ(w.tiles().size(), 4);
    const QImage plain = w.tiles()[0]->bitmap;
    w.cmdmonitor->setChecked(true);

    w.cmdsavescreenClick(nullptr);
    pump_until([&] { return w.tiles()[0]->bitmap != plain; }, 60000);

    EXPECT_TRUE(w.tiles()[0]->isEnabled());
    EXPECT_EQ(w.tiles()[0]->bitmap.size(), QSize(100, 100));   // 100 x 56 squared
    EXPECT_EQ(qAlpha(w.tiles()[0]->bitmap.pixel(50, 3)), 0);
    EXPECT_FALSE(w.tiles()[1]->isEnabled());
}
