/*
 * Checks three layout rules: when a window height is raised on Windows, how a student window's
 * left edge is centred, and how the demonstrate captions gain or lose the teacher word on teacher
 * and student machines.
 */
#include "core/role_layout.h"

#include <gtest/gtest.h>

TEST(RoleLayout, WindowsRaisesALowWindowToTheToolBarLinuxNever)
{
    struct Case {
        Build build;
        int height;
        std::optional<int> raised;
    };
    // With 43 and 53 as the other two inputs, Windows heights 97 and 133 come back as 135, while
    // 134 and 700 come back empty; Linux returns empty even for a height of 0.
    for (const Case& c : {Case{Build::Windows, 97, 135}, Case{Build::Windows, 133, 135}, Case{Build::Windows, 134, {}},
                          Case{Build::Windows, 700, {}}, Case{Build::Linux, 97, {}}, Case{Build::Linux, 0, {}}}) {
        EXPECT_EQ(minimum_window_height(c.build, 43, 53, c.height), c.raised) << c.height;
    }
    // 1.7 x 5 + 2 = 10.5 rounds to the even 10.
    EXPECT_EQ(minimum_window_height(Build::Windows, 10.9, 5, 0), 20);
}

TEST(RoleLayout, StudentWindowIsCentredDividingTowardZero)
{
    EXPECT_EQ(centred_left(1920, 580), 670);
    // (500 - 580) / 2 gives -40. For 1281, 701 / 2 = 350.5 becomes 350, and 501.9 gives -39, so
    // halves are cut toward zero rather than rounded.
    EXPECT_EQ(centred_left(500, 580), -40);
    EXPECT_EQ(centred_left(501.9, 580), -39);
    EXPECT_EQ(centred_left(1281, 580), 350);
}

TEST(RoleLayout, DemonstrateCaptionHoldsTheTeacherWordOnlyOnATeacher)
{
    struct Case {
        bool teacher;
        std::string encodestr, shown;
        std::string want_encodestr, want_shown;
    };
    const std::vector<Case> cases = {
        {true, "教师演示(&D)", "教师演示(&D)", "教师演示(&D)", "教师演示(&D)"},
        {true, "演示(&D)", "演示(&D)", "教师演示(&D)", "教师演示(&D)"},
        {true, "演示", "教师演示", "教师演示", "教师演示"},
        {true, "教师演示", "演示中..", "教师演示", "演示中.."},
        {true, "教师演示", "演示录屏", "教师演示", "演示录屏"},
        {true, "教师教师演示", "x", "教师演示", "x"},
        {false, "教师演示(&D)", "教师演示(&D)", "演示(&D)", "演示(&D)"},
        {false, "演示(&D)", "演示(&D)", "演示(&D)", "演示(&D)"},
        {false, "教师演示", "演示录屏", "演示", "演示"},
        {false, "教师演示", "00:12", "演示", "演示"},
    };
    for (const Case& c : cases) {
        DemoCaptions got = c.teacher ? teacher_captions(c.encodestr, c.shown) : student_captions(c.encodestr, c.shown);
        EXPECT_EQ(got.encodestr, c.want_encodestr) << c.encodestr << " / " << c.shown;
        EXPECT_EQ(got.shown, c.want_shown) << c.encodestr << " / " << c.shown;
    }
}
