/*
 * Tests the size rules for seat pictures: shrinking to width 100, the side of the square that
 * holds a picture, which decoded sizes are accepted, and the label under each seat.
 */
#include "core/picture_rules.h"

#include <gtest/gtest.h>

// A picture wider than 100 becomes 100 wide, with height times 100 divided by width, rounded down.
// 1920x1080 gives 108000/1920 = 56.25, so 56, and 101x1 gives 0. Widths up to 100 pass unchanged.
TEST(PictureRules, ShrinksToWidthHundredWithTruncatedHeight)
{
    struct Case {
        PictureSize source;
        PictureSize sent;
    };
    const Case cases[] = {
        {{1920, 1080}, {100, 56}}, {{1366, 768}, {100, 56}}, {{1280, 1024}, {100, 80}},
        {{100, 900}, {100, 900}},  {{101, 1}, {100, 0}},      {{99, 5000}, {99, 5000}},
        {{1280, 720}, {100, 56}},  {{200000, 100000}, {100, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shrunk_picture_size(c.source), c.sent) << c.source.width << "x" << c.source.height;
}

TEST(PictureRules, SquareTakesTheLargerSide)
{
    EXPECT_EQ(square_side({100, 56}), 100);
    EXPECT_EQ(square_side({40, 90}), 90);
    EXPECT_EQ(square_side({7, 7}), 7);
}

// Accepted sizes have a width from 1 to 100 and a height from 1 to 2048, so a full-screen
// 1920x1080 is refused.
TEST(PictureRules, DecodesOnlyPicturesWithinTheLimits)
{
    struct Case {
        PictureSize size;
        bool acceptable;
    };
    const Case cases[] = {
        {{100, 56}, true},   {{1, 1}, true},      {{100, 2048}, true}, {{101, 56}, false},
        {{100, 2049}, false}, {{0, 10}, false},   {{10, 0}, false},    {{-1, 10}, false},
        {{65535, 65535}, false}, {{1920, 1080}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_acceptable_picture_size(c.size), c.acceptable) << c.size.width << "x" << c.size.height;
}

// An index within names gives that name, even when it is empty. Past the end, the label is "学生:"
// followed by the one-based seat number.
TEST(PictureRules, LabelIsTheNameOrStudentAndNumber)
{
    const std::vector<std::string> names = {"张三", "", "李四"};
    EXPECT_EQ(seat_picture_label(names, 0), "张三");
    EXPECT_EQ(seat_picture_label(names, 1), "");
    EXPECT_EQ(seat_picture_label(names, 2), "李四");
    EXPECT_EQ(seat_picture_label(names, 3), "学生:4");
    EXPECT_EQ(seat_picture_label({}, 0), "学生:1");
    EXPECT_EQ(seat_picture_label({}, 31), "学生:32");
}
