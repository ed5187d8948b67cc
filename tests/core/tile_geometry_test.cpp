#include "core/tile_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TileGeometry, ExampleAreaOf1000x600With32SeatsIn4Rows)
{
    std::optional<TileGrid> g = tile_grid(1000, 600, 32, 4);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cols, 8);
    EXPECT_EQ(g->rows, 4);
    EXPECT_FLOAT_EQ(g->m, 175);
    EXPECT_FLOAT_EQ(g->cell_w, 117.625f);
    EXPECT_FLOAT_EQ(g->cell_h, 135.25f);
    EXPECT_FLOAT_EQ(g->scale, static_cast<float>(117.625 / 90));
    EXPECT_NEAR(g->scale, 1.306944, 1e-6);
    struct Case {
        int seat;
        float x, y;
    };
    for (const Case& c : {Case{0, 3.8125f, 463.375f}, Case{9, 121.4375f, 328.125f}, Case{31, 827.1875f, 57.625f}}) {
        TilePlace p = tile_place(*g, c.seat);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.seat;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.seat;
    }
}

// Column from the left and row from the bottom of each seat.
TEST(TileGeometry, RowsFillFromTheBottomWithSeatZeroAtTheBottomLeft)
{
    struct Case {
        int total, lines, cols;
        std::vector<std::pair<int, int>> seat_cell;   // seat -> (column, row from the bottom)
    };
    const std::vector<Case> cases = {
        {32, 4, 8, {{0, 0}, {7, 0}}},
        {32, 4, 8, {{24, 0}, {31, 7}}},
        {30, 4, 8, {{24, 0}, {29, 5}}},
        {3, 4, 1, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        std::optional<TileGrid> g = tile_grid(1000, 600, c.total, c.lines);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->cols, c.cols);
        for (int seat = 0; seat < c.total; ++seat) {
            TilePlace p = tile_place(*g, seat);
            int col = static_cast<int>(std::lround((p.x - g->m / 5 - g->cell_w / 2 + 90) / g->cell_w));
            int row_from_top = static_cast<int>(std::lround((p.y - g->m / 5 - g->cell_h / 2 + 45) / g->cell_h));
            EXPECT_EQ(col, seat % c.cols);
            EXPECT_EQ(g->rows - 1 - row_from_top, seat / c.cols) << "seat " << seat;
        }
    }
    // 3 seats in 4 rows: seats 0, 1, 2 from the bottom up, the top row empty.
    std::optional<TileGrid> g = tile_grid(1000, 600, 3, 4);
    EXPECT_GT(tile_place(*g, 0).y, tile_place(*g, 1).y);
    EXPECT_GT(tile_place(*g, 1).y, tile_place(*g, 2).y);
    EXPECT_GT(tile_place(*g, 2).y, g->cell_h);
}

TEST(TileGeometry, NoSeatsGiveNoLayoutAndFewerThanOneRowCountsAsOne)
{
    EXPECT_FALSE(tile_grid(1000, 600, 0, 4));
    EXPECT_FALSE(tile_grid(1000, 600, -5, 4));
    for (int lines : {0, -1}) {
        std::optional<TileGrid> g = tile_grid(1000, 600, 5, lines);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->rows, 1);
        EXPECT_EQ(g->cols, 5);
    }
    // An area smaller than the margins still gives numbers, not a failure.
    std::optional<TileGrid> tiny = tile_grid(0, 0, 32, 4);
    ASSERT_TRUE(tiny);
    EXPECT_TRUE(std::isfinite(tiny->scale));
}

TEST(TileGeometry, LabelAndMenuTitleFallBackToTheSeatNumber)
{
    const std::vector<std::string> names = {"小明", ""};
    EXPECT_EQ(tile_label(names, 0), "小明");
    EXPECT_EQ(tile_label(names, 1), "");
    EXPECT_EQ(tile_label(names, 2), "学生:3");
    EXPECT_EQ(tile_label({}, 0), "学生:1");
    EXPECT_EQ(menu_title(names, 0), "【小明】");
    EXPECT_EQ(menu_title(names, 5), "【学生:6】");
}
