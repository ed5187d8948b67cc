#pragma once
// Where the seat tiles go in the tile area, and the texts drawn on a tile and
// on its menu. Seats fill rows from the bottom up, seat 0 at the bottom left.
#include <optional>
#include <string>
#include <vector>

// The unscaled size of a tile.
inline constexpr int tile_size = 90;
// At most this many tiles are built. The settings allow 100 seats; a seat
// count typed into "config.json" by hand (a million, say) must not make the
// teacher's window run out of memory building pictures nobody could see.
inline constexpr int max_tiles = 1000;

// The grid for `totalnumber` seats in `linenumber` rows over an area of
// `width` x `height`. Values are kept as 32-bit floats, as the tiles' scale
// and position are stored.
struct TileGrid {
    int cols = 0;
    int rows = 0;
    float m = 0;        // width / cols + 50: the margin measure
    float cell_w = 0;
    float cell_h = 0;
    float scale = 0;    // the tiles' scale: the smaller cell side over the tile size
};

struct TilePlace {
    float x = 0;        // top-left corner in the area's content
    float y = 0;
};

// Nothing when there is no seat to lay out (`totalnumber` below 1). Fewer
// than one row counts as one row, so the layout never divides by zero.
std::optional<TileGrid> tile_grid(float width, float height, int totalnumber, int linenumber);

// The place of the k-th tile (k from 0), whose unscaled size is
// `tile_w` x `tile_h`.
TilePlace tile_place(const TileGrid& grid, int k, float tile_w = tile_size, float tile_h = tile_size);

// The name drawn on the tile of `seat`: its entry of `lbstname`, or "学生:"
// and the seat counted from 1 when the list has no entry there.
std::string tile_label(const std::vector<std::string>& lbstname, int seat);

// The title of the tile menu opened on `seat`: the seat's name in 【】, or
// "【学生:" + (seat + 1) + "】" when the list has no entry there.
std::string menu_title(const std::vector<std::string>& lbstname, int seat);
