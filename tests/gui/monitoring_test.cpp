// Monitoring pictures: the monitor button, the picture every machine sends,
// and a received picture shown in its seat's tile, bad pictures included.
#include "main_window_fixture.h"
#include "net/pictures.h"
#include "recording_support.h"

#include <QBuffer>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QByteArray png_of(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

quint32 crc32_of(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(QByteArray& bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// A real PNG whose header claims another size (with a valid checksum), as a
// "PNG bomb" would.
QByteArray png_claiming(int w, int h)
{
    QByteArray bytes = png_of(filled(4, 4, Qt::red));
    // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4) ... CRC after 13 data bytes.
    put_be32(bytes, 16, static_cast<quint32>(w));
    put_be32(bytes, 20, static_cast<quint32>(h));
    put_be32(bytes, 29, crc32_of(bytes.mid(12, 17)));
    return bytes;
}

QImage decoded(const QByteArray& png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

// A teacher with three seats known and their tiles built.
struct MonitoringFixture : MainWindowFixture {
    Tfrmmain& w;
    MonitoringFixture() : w(make())
    {
        w.idteacher = true;
        w.totalnumber = 2;   // two tiles, three seats
        w.seats.lbip = {"10.0.0.11", "10.0.0.12", "10.0.0.13"};
        w.seats.lbstname = {"张三"};
        w.seats.lbonline = {"0", "0", "0"};
        w.mirror_seat_lists();
        w.cmdresetlocationClick(&w);   // rebuilds the tiles
        w.cmdmonitor->setChecked(true);
    }
    ImageBox* tile(int i) { return w.tiles().at(i); }
};

}  // namespace

TEST(Monitoring, DecodesOnlySmallPngPictures)
{
    const QByteArray good = png_of(filled(100, 56, Qt::blue));
    ASSERT_TRUE(decode_picture(good).has_value());
    EXPECT_EQ(decode_picture(good)->size(), QSize(100, 56));
    EXPECT_TRUE(decode_picture(png_of(filled(100, 2048, Qt::blue))).has_value());

    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        filled(50, 50, Qt::green).save(&b, "JPG");
    }
    const struct {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"wider than 100", png_of(filled(101, 10, Qt::blue))},
        {"higher than 2048", png_of(filled(10, 2049, Qt::blue))},
        {"claims 65535 x 65535", png_claiming(65535, 65535)},
        {"claims 100 x 2000000", png_claiming(100, 2000000)},
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(33)},
        {"not an image", QByteArray("hello, not json")},
        {"not PNG", jpeg},
        {"one byte", QByteArray(1, '\x89')},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(decode_picture(r.bytes).has_value()) << r.what;
}

TEST(Monitoring, SendShrinksToWidthHundredAndBroadcastsOnePng)
{
    struct Case {
        QSize source;
        QSize sent;
    };
    const Case cases[] = {
        {{1920, 1080}, {100, 56}}, {{1366, 768}, {100, 56}}, {{1280, 1024}, {100, 80}}, {{100, 900}, {100, 900}},
    };
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.width());
        f.sent().clear();
        QImage bmp = filled(c.source.width(), c.source.height(), Qt::darkCyan);
        w.sendpic_udp(bmp);
        EXPECT_EQ(bmp.size(), c.sent);   // shrunk in place
        ASSERT_EQ(f.sent().size(), 1);
        EXPECT_TRUE(f.sent()[0].host.isEmpty());
        EXPECT_EQ(f.sent()[0].port, 9022);
        EXPECT_EQ(decoded(f.sent()[0].payload).size(), c.sent);
        EXPECT_TRUE(f.sent()[0].payload.startsWith("\x89PNG"));
    }
    // Nothing captured yet: nothing goes out.
    f.sent().clear();
    QImage none;
    w.sendpic_udp(none);
    EXPECT_TRUE(f.sent().isEmpty());
}

TEST(Monitoring, WindowsSendsTheStoredPictureShrunkOnce)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    ASSERT_EQ(w.Image2->bitmap.size(), QSize(1920, 1080));
    f.sent().clear();
    save_screen(w, Build::Windows);
    save_screen(w, Build::Windows);
    EXPECT_EQ(w.Image2->bitmap.size(), QSize(100, 56));
    ASSERT_EQ(f.sent().size(), 2);
    EXPECT_EQ(f.sent()[0].payload, f.sent()[1].payload);
    EXPECT_EQ(decoded(f.sent()[0].payload).size(), QSize(100, 56));
}

TEST(Monitoring, MonitorButtonAsksOnceAndItsReleaseDropsThePictures)
{
    MonitoringFixture f;
    ASSERT_EQ(f.w.tiles().size(), 2);
    f.w.cmdmonitor->setChecked(false);
    f.w.classname = "三年二班";
    f.w.myname = "王老师";
    f.sent().clear();
    f.w.cmdmonitor->click();   // pressed
    ASSERT_TRUE(f.w.cmdmonitor->isChecked());
    const QByteArray ask = QByteArray("{\"guid\":\"") + f.w.myguid.toUtf8() +
                           "\",\"cmd\":\"monitormode\",\"classname\":\"三年二班\",\"myname\":\"王老师\"}";
    ASSERT_EQ(f.sent().size(), 3);
    for (const SentDatagram& d : f.sent())
        EXPECT_EQ(d.payload, ask);

    const QImage plain = f.tile(0)->bitmap;
    f.w.show_picture(png_of(filled(100, 56, Qt::blue)), "10.0.0.11");
    EXPECT_EQ(f.tile(0)->bitmap.size(), QSize(100, 100));
    f.sent().clear();
    f.w.cmdmonitor->click();   // released
    EXPECT_FALSE(f.w.cmdmonitor->isChecked());
    EXPECT_TRUE(f.sent().isEmpty());
    ASSERT_EQ(f.w.tiles().size(), 2);
    EXPECT_EQ(f.tile(0)->bitmap, plain);   // back to the plain tile
}

TEST(Monitoring, PictureShownSquareWithTheNameInItsSeatsTile)
{
    MonitoringFixture f;
    ASSERT_EQ(f.w.tiles().size(), 2);
    ASSERT_FALSE(f.tile(0)->isEnabled());   // offline seats are dimmed
    const QImage sent = filled(100, 56, QColor(0, 200, 0));
    const QImage plain1 = f.tile(1)->bitmap;
    f.w.show_picture(png_of(sent), "10.0.0.11");

    EXPECT_TRUE(f.tile(0)->isEnabled());
    const QImage shown = f.tile(0)->bitmap;
    ASSERT_EQ(shown.size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(shown.pixel(50, 5)), 0);              // transparent band of 22 rows above
    EXPECT_EQ(shown.pixel(50, 30), QColor(0, 200, 0).rgba());   // the picture
    QImage expected = fitted_into(decoded(png_of(sent)), 100, 100);
    draw_seat_label(expected, "张三");
    EXPECT_EQ(shown, expected);
    // The name is opaque black and replaces what was under it.
    int black = 0;
    for (int y = 70; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            black += shown.pixel(x, y) == qRgba(0, 0, 0, 255) ? 1 : 0;
    EXPECT_GT(black, 10);
    EXPECT_EQ(f.tile(1)->bitmap, plain1);   // other tiles unchanged
}

TEST(Monitoring, SeatWithoutANameGetsStudentAndNumber)
{
    MonitoringFixture f;
    ASSERT_EQ(f.w.tiles().size(), 2);
    const QImage sent = filled(56, 100, Qt::white);
    f.w.show_picture(png_of(sent), "10.0.0.12");
    QImage expected = fitted_into(decoded(png_of(sent)), 100, 100);
    draw_seat_label(expected, "学生:2");
    EXPECT_EQ(f.tile(1)->bitmap, expected);
    QImage other = fitted_into(decoded(png_of(sent)), 100, 100);
    draw_seat_label(other, "学生:1");
    EXPECT_NE(f.tile(1)->bitmap, other);
}

TEST(Monitoring, PicturesThatChangeNothing)
{
    const QByteArray picture = png_of(filled(100, 56, Qt::blue));
    struct Case {
        const char* what;
        bool monitoring;
        const char* peer;
        QByteArray bytes;
        bool tile0_lit;
    };
    const Case cases[] = {
        {"button up", false, "10.0.0.11", picture, false},
        {"unknown address", true, "10.0.0.99", picture, false},
        {"seat beyond the tiles", true, "10.0.0.13", picture, false},
        {"empty", true, "10.0.0.11", QByteArray(), false},
        {"not a picture", true, "10.0.0.11", QByteArray("<html>"), true},
        {"PNG bomb", true, "10.0.0.11", png_claiming(30000, 30000), true},
        {"truncated", true, "10.0.0.11", picture.left(60), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitoringFixture f;
    ASSERT_EQ(f.w.tiles().size(), 2);
        f.w.cmdmonitor->setChecked(c.monitoring);
        const QImage before0 = f.tile(0)->bitmap;
        const QImage before1 = f.tile(1)->bitmap;
        f.w.show_picture(c.bytes, c.peer);
        EXPECT_EQ(f.tile(0)->isEnabled(), c.tile0_lit);
        EXPECT_FALSE(f.tile(1)->isEnabled());
        EXPECT_EQ(f.tile(0)->bitmap, before0);
        EXPECT_EQ(f.tile(1)->bitmap, before1);
    }
}

TEST(Monitoring, ByteIdenticalPicturesBackToBackAreHandledOnce)
{
    MonitoringFixture f;
    ASSERT_EQ(f.w.tiles().size(), 2);
    const QByteArray picture = png_of(filled(100, 56, Qt::blue));
    const QImage plain1 = f.tile(1)->bitmap;
    f.w.IdUDPServer1UDPRead(picture, "10.0.0.11");
    f.w.IdUDPServer1UDPRead(picture, "10.0.0.12");   // the same stored picture from another machine
    EXPECT_TRUE(f.tile(0)->isEnabled());
    EXPECT_EQ(f.tile(0)->bitmap.size(), QSize(100, 100));
    EXPECT_FALSE(f.tile(1)->isEnabled());
    EXPECT_EQ(f.tile(1)->bitmap, plain1);
}

TEST(Monitoring, PeriodicPictureFromTheThirdAnnouncement)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();   // start-up made the first announcement
    auto pictures = [&] {
        int n = 0;
        for (const SentDatagram& d : f.sent())
            n += d.payload.startsWith("\x89PNG") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(tag(w.Timeronline), 1);
    w.online(nullptr);
    EXPECT_EQ(pictures(), 0);
    w.online(nullptr);
    EXPECT_EQ(pictures(), 1);
    w.online(nullptr);
    EXPECT_EQ(pictures(), 2);
}
