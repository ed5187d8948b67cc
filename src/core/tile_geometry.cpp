/*
 * Lays seats out in a grid sized from the tile area, places the k-th tile in it, and builds the
 * tile and menu texts from seat names.
 */
#include "core/tile_geometry.h"

#include <cmath>

std::optional<TileGrid> tile_grid(float width, float height, int totalnumber, int linenumber)
{
    if (totalnumber < 1)
        return std::nullopt;
    TileGrid g;
    g.rows = linenumber < 1 ? 1 : linenumber;
    // Columns are the seat count over rows, rounded up: 25 seats in 4 rows give 6, then 7 since 24
    // falls short.
    g.cols = totalnumber / g.rows;
    if (static_cast<long long>(g.cols) * g.rows < totalnumber)
        ++g.cols;
    g.m = static_cast<float>(static_cast<double>(width) / g.cols + 50);
    // A third of m comes off each side: width 700 with 7 columns gives m 150 and 650 usable, cells
    // about 92.86 wide.
    const float aw = static_cast<float>(std::trunc(static_cast<double>(width) - static_cast<double>(g.m) / 3));
    const float ah = static_cast<float>(std::trunc(static_cast<double>(height) - static_cast<double>(g.m) / 3));
    g.cell_w = static_cast<float>(static_cast<double>(aw) / g.cols);
    g.cell_h = static_cast<float>(static_cast<double>(ah) / g.rows);
    const double sw = static_cast<double>(g.cell_w) / tile_size;
    const double sh = static_cast<double>(g.cell_h) / tile_size;
    // An unordered comparison (not a number) takes the height's scale.
    g.scale = static_cast<float>(sw < sh ? sw : sh);
    return g;
}

TilePlace tile_place(const TileGrid& g, int k, float tile_w, float tile_h)
{
    const int col = k % g.cols;
    // Rows count from the bottom: with 4 rows of 7, k 0 is row 3 from the top, k 7 row 2.
    const int row_from_top = g.rows - 1 - k / g.cols;
    const double m5 = static_cast<double>(g.m) / 5;
    TilePlace p;
    p.x = static_cast<float>(col * static_cast<double>(g.cell_w) + m5 + static_cast<double>(g.cell_w) / 2 - tile_w);
    p.y = static_cast<float>(row_from_top * static_cast<double>(g.cell_h) + m5 + static_cast<double>(g.cell_h) / 2 -
                             static_cast<double>(tile_h) / 2);
    return p;
}

std::string tile_label(const std::vector<std::string>& lbstname, int seat)
{
    if (seat >= 0 && static_cast<size_t>(seat) < lbstname.size())
        return lbstname[static_cast<size_t>(seat)];
    // Widened before adding one so the largest int seat cannot overflow.
    return "学生:" + std::to_string(static_cast<long long>(seat) + 1);
}

std::string menu_title(const std::vector<std::string>& lbstname, int seat)
{
    return "【" + tile_label(lbstname, seat) + "】";
}
