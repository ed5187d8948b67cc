/*
 * Checks that the GUI test binary runs with a QApplication instance created.
 */
#include <QApplication>
#include <gtest/gtest.h>

TEST(GuiSuite, RunsWithAnApplication) { EXPECT_NE(qApp, nullptr); }
