// The tiles follow the scroll box's own size, which settles only after the
// window's resize: a shown teacher window lays them out over its real area.
#include "core/tile_geometry.h"
#include "main_window_fixture.h"

#include <QApplication>
#include <QScrollArea>
#include <cmath>
#include <gtest/gtest.h>

TEST(TileLayout, FollowsTheScrollBoxOnceTheWindowIsShownAndResized)
{
    MainWindowFixture f;
    f.write_config(R"({"classname":"c1","myname":"T","iamteacher":true})");
    Tfrmmain& w = f.make();
    w.show();
    QApplication::processEvents();

    for (QSize size : {w.size(), QSize(1000, 700), QSize(640, 480)}) {
        w.resize(size);
        QApplication::processEvents();
        const auto grid = tile_grid(float(w.ScrollBox1->width()), float(w.ScrollBox1->height()), w.totalnumber,
                                    w.linenumber);
        ASSERT_TRUE(grid);
        const QList<ImageBox*> tiles = w.tiles();
        ASSERT_EQ(tiles.size(), 32);
        SCOPED_TRACE(w.ScrollBox1->width());
        EXPECT_FLOAT_EQ(float(tiles[0]->scale()), grid->scale);
        EXPECT_EQ(tiles[31]->width(), int(std::lround(90 * grid->scale)));
    }
}

TEST(TileLayout, AHandEditedHugeSeatCountBuildsABoundedNumberOfTiles)
{
    MainWindowFixture f;
    f.write_config(R"({"classname":"c1","myname":"T","iamteacher":true,"totalnumber":1000000})");
    Tfrmmain& w = f.make();
    EXPECT_EQ(w.totalnumber, 1000000);
    EXPECT_EQ(w.tiles().size(), max_tiles);
}
