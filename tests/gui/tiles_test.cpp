// The seat tiles of a teacher's window: building, layout, enabling and the
// tile menu.
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds the config by concatenation. For example, seats 5 and rows 2 give
// {"classname":"c","iamteacher":true,"totalnumber":5,"linenumber":2}, and negative counts are
// written as they are.
Tfrmmain& teacher(MainWindowFixture& f, int seats, int rows)
{
    f.write_config(QByteArray(R"({"classname":"c","iamteacher":true,"totalnumber":)") + QByteArray::number(seats) +
                   R"(,"linenumber":)" + QByteArray::number(rows) + "}");
    return f.make();
}

// One flag per tile, in the order w.tiles() returns them, which is seat order starting at stu0.
QList<bool> enabled_states(const Tfrmmain& w)
{
    QList<bool> out;
    for (ImageBox* t : w.tiles())
        out << t->isEnabled();
    return out;
}

}  // namespace

// Each tile gets its seat number in its name, style name and tag, a 90x90 base size, a bitmap the
// size of the template, and starts disabled.
TEST(Tiles, ATeacherBuildsOneDimmedTilePerSeatAtStart)
{
    MainWindowFixture f;
    Tfrmmain& w = teacher(f, 5, 2);
    const QList<ImageBox*> tiles = w.tiles();
    ASSERT_EQ(tiles.size(), 5);
    for (int i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->objectName(), "stu" + QString::number(i));
        EXPECT_EQ(tiles[i]->property("StyleName").toString(), "STU" + QString::number(i));
        EXPECT_EQ(tag(tiles[i]), i);
        EXPECT_EQ(tiles[i]->base_size(), QSize(90, 90));
        EXPECT_EQ(tiles[i]->bitmap.size(), w.Imagebase->bitmap.size());
        EXPECT_FALSE(tiles[i]->isEnabled());
    }
    // A student builds none.
    MainWindowFixture g;
    // A config with iamteacher false builds no tiles.
    g.write_config(R"({"classname":"c","iamteacher":false})");
    EXPECT_TRUE(g.make().tiles().isEmpty());
}

TEST(Tiles, TheNameIsDrawnIntoTheLowerPartOfACopyOfTheTemplate)
{
    MainWindowFixture f;
    Tfrmmain& w = teacher(f, 2, 1);
    // Both images are converted to one format so pixel() compares like with like.
    const QImage base = w.Imagebase->bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage tile = w.tiles()[0]->bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(base.size(), QSize(180, 180));
    int changed_top = 0, changed_bottom = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 180; ++x)
            if (tile.pixel(x, y) != base.pixel(x, y))
                (y < 100 ? changed_top : changed_bottom)++;
    EXPECT_EQ(changed_top, 0);
    EXPECT_GT(changed_bottom, 20);
    // The template itself is untouched.
    EXPECT_NE(w.tiles()[0]->bitmap.constBits(), w.Imagebase->bitmap.constBits());
}

TEST(Tiles, LayoutOfTheExampleArea)
{
    MainWindowFixture f;
    Tfrmmain& w = teacher(f, 32, 4);
    w.ScrollBox1->resize(1000, 600);
    w.cmdresetlocationClick(nullptr);
    const QList<ImageBox*> tiles = w.tiles();
    ASSERT_EQ(tiles.size(), 32);
    struct Case {
        int seat;
        double x, y;
    };
    // For a 1000x600 area, 32 seats and 4 rows, the scale is 117.625/90, about 1.307. Seat 0 lands
    // at the lower left and seat 31 near the upper right.
    for (const Case& c : {Case{0, 3.8125, 463.375}, Case{9, 121.4375, 328.125}, Case{31, 827.1875, 57.625}}) {
        EXPECT_FLOAT_EQ(tiles[c.seat]->x_pos(), c.x);
        EXPECT_FLOAT_EQ(tiles[c.seat]->y_pos(), c.y);
        EXPECT_FLOAT_EQ(tiles[c.seat]->scale(), 117.625f / 90);
    }
    // A layout keeps the tiles, their pictures and their states.
    w.set_image_online(3, true);
    const QImage before = tiles[3]->bitmap;
    w.ScrollBox1->resize(500, 300);
    w.cmdresetlocationClick(nullptr);
    // The same pointers show that the layout moved and scaled the existing tiles rather than
    // rebuilding them.
    EXPECT_EQ(w.tiles(), tiles);
    EXPECT_TRUE(tiles[3]->isEnabled());
    EXPECT_EQ(tiles[3]->bitmap, before);
    // A smaller area gives a smaller scale.
    EXPECT_LT(tiles[3]->scale(), 117.625f / 90);
}

TEST(Tiles, EnablingFollowsPresenceAndIgnoresSeatsWithoutTiles)
{
    MainWindowFixture f;
    Tfrmmain& w = teacher(f, 3, 1);
    // Each new address takes the next seat in arrival order: the first becomes seat 0, the second
    // seat 1.
    w.online_action("10.0.0.1", "a");
    w.online_action("10.0.0.2", "b");
    EXPECT_EQ(enabled_states(w), QList<bool>({true, true, false}));
    // The offline message for the second address dims seat 1 only.
    w.offline_action("10.0.0.2", "{G}");
    EXPECT_EQ(enabled_states(w), QList<bool>({true, false, false}));
    // Seat 3 exists only beyond the tiles and 50 and -1 are out of range. All three are ignored
    // without failing.
    for (int seat : {3, 50, -1})
        w.set_image_online(seat, true);
    w.online_action("10.0.0.3", "c");
    w.online_action("10.0.0.4", "d");   // seat 3: no tile
    EXPECT_EQ(enabled_states(w), QList<bool>({true, false, true}));
    // A rebuild starts every tile dimmed and enables the online seats.
    w.cmdresetlocationClick(&w);
    EXPECT_EQ(enabled_states(w), QList<bool>({true, false, true}));
    // The ageing dims a seat once its counter reaches the threshold.
    for (int i = 0; i < 5; ++i)
        w.online(nullptr);
    EXPECT_EQ(enabled_states(w), QList<bool>({false, false, false}));
}

TEST(Tiles, NoSeatsOrNoRowsLayOutWithoutFailing)
{
    struct Case {
        int seats, rows, tiles;
    };
    // Zero or negative seats build no tiles. Zero or negative rows still build every tile and lay
    // them out on one row. The config values are kept as written.
    for (const Case& c : {Case{0, 4, 0}, Case{-2, 4, 0}, Case{3, 0, 3}, Case{3, -1, 3}}) {
        MainWindowFixture f;
        Tfrmmain& w = teacher(f, c.seats, c.rows);
        EXPECT_EQ(w.tiles().size(), c.tiles);
        EXPECT_EQ(w.totalnumber, c.seats);
        EXPECT_EQ(w.linenumber, c.rows);
        w.ScrollBox1->resize(600, 400);
        w.FormResize(nullptr);
        if (c.tiles) {   // one row: every tile on the same line
            EXPECT_FLOAT_EQ(w.tiles()[0]->y_pos(), w.tiles()[2]->y_pos());
            EXPECT_LT(w.tiles()[0]->x_pos(), w.tiles()[2]->x_pos());
        }
    }
}

TEST(Tiles, MenuTitleAndRememberedSeatComeFromTheTileItOpenedOn)
{
    MainWindowFixture f;
    Tfrmmain& w = teacher(f, 4, 1);
    w.online_action("10.0.0.1", "小明");
    struct Case {
        int seat;
        const char* title;
    };
    // Seat 3 has no name yet: the title falls back to its number.
    for (const Case& c : {Case{0, "【小明】"}, Case{3, "【学生:4】"}}) {
        // Set by hand as the widget the menu opened on, which PopupMenu1Popup reads.
        w.PopupMenu1_component = w.tiles()[c.seat];
        // The title uses the seat's name once known. Otherwise it shows the seat number counted
        // from one, so seat 3 shows 4.
        w.PopupMenu1Popup(w.PopupMenu1);
        EXPECT_EQ(w.Menutitle->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(tag(w.Menushutdown), c.seat);
        // Every popup appends a log line ending in this text, whether or not it opened on a tile.
        EXPECT_TRUE(w.Memodebug->toPlainText().endsWith("弹出菜单:FMX.Menus"));
    }
    // Opened elsewhere: only the log line.
    w.PopupMenu1_component = w.cmdonline;
    w.PopupMenu1Popup(w.PopupMenu1);
    EXPECT_EQ(w.Menutitle->text(), "【学生:4】");
    EXPECT_EQ(tag(w.Menushutdown), 3);
}

TEST(Tiles, ADimmedTileTakesTheMouseWithoutActingOnIt)
{
    MainWindowFixture f;
    Tfrmmain& w = teacher(f, 2, 1);
    w.show();
    w.online_action("10.0.0.1", "a");
    int menus = 0;
    // Closing the menu as it shows keeps its exec loop from blocking the test, while still
    // counting each opening.
    QObject::connect(w.PopupMenu1, &QMenu::aboutToShow, [&] {
        ++menus;
        w.PopupMenu1->close();
    });
    for (ImageBox* tile : w.tiles()) {
        const QPointF at(5, 5);
        // Each tile gets a left press and a context-menu event at (5,5). Only seat 0 is online, so
        // seat 1 is still disabled.
        QMouseEvent press(QEvent::MouseButtonPress, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tile, &press);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at.toPoint(), tile->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(tile, &menu);
        // Closes the menu if it is still open, so the next tile starts with none showing.
        w.PopupMenu1->close();
    }
    // Neither tile passed the press on to the window: no drag was armed.
    EXPECT_FALSE(w.IsDrag);
    // Only the enabled tile opened the menu, and the title names its seat.
    EXPECT_EQ(menus, 1);
    // The title shows the name that came with seat 0's online message.
    EXPECT_EQ(w.Menutitle->text(), "【a】");
    EXPECT_EQ(tag(w.Menushutdown), 0);
}
