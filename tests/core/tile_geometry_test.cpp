#include "core/tile_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>
#include <string>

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

// The cell of a seat read from the places alone: its column is the number of
// distinct left edges further left, its row the number of distinct top edges
// further down.
struct Cell {
    int col, row_from_bottom;
};

Cell cell_of(const std::vector<TilePlace>& places, int seat)
{
    std::set<float> xs, ys;
    for (const TilePlace& p : places) {
        xs.insert(p.x);
        ys.insert(p.y);
    }
    const TilePlace& p = places[static_cast<size_t>(seat)];
    return {static_cast<int>(std::distance(xs.begin(), xs.find(p.x))),
            static_cast<int>(std::distance(ys.find(p.y), ys.end())) - 1};
}

TEST(TileGeometry, RowsFillFromTheBottomWithSeatZeroAtTheBottomLeft)
{
    struct SeatCell {
        int seat;
        Cell cell;   // column from the left, row from the bottom
    };
    struct Case {
        int total, lines, cols;
        std::vector<SeatCell> expected;
    };
    const std::vector<Case> cases = {
        {32, 4, 8, {{0, {0, 0}}, {7, {7, 0}}, {8, {0, 1}}, {24, {0, 3}}, {31, {7, 3}}}},
        {30, 4, 8, {{0, {0, 0}}, {9, {1, 1}}, {24, {0, 3}}, {29, {5, 3}}}},
        {3, 4, 1, {{0, {0, 0}}, {1, {0, 1}}, {2, {0, 2}}}},
        {5, 1, 5, {{0, {0, 0}}, {4, {4, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " seats in " + std::to_string(c.lines) + " rows");
        std::optional<TileGrid> g = tile_grid(1000, 600, c.total, c.lines);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->cols, c.cols);
        std::vector<TilePlace> places;
        for (int seat = 0; seat < c.total; ++seat)
            places.push_back(tile_place(*g, seat));
        for (const SeatCell& e : c.expected) {
            const Cell got = cell_of(places, e.seat);
            EXPECT_EQ(got.col, e.cell.col) << "seat " << e.seat;
            EXPECT_EQ(got.row_from_bottom, e.cell.row_from_bottom) << "seat " << e.seat;
        }
    }
    // 3 seats in 4 rows: the top row stays empty, so the third seat is still
    // more than a cell below the top.
    std::optional<TileGrid> g = tile_grid(1000, 600, 3, 4);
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
