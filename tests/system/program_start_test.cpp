// The real program on the sandbox's X server: it starts, shows its window
// at the top of the screen, and closes cleanly from its exit button.
#include "sandbox.h"
#include "system_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(Program, StartsShowsItsWindowAndExitsFromTheExitButton)
{
    REQUIRE_SANDBOX();
    QTemporaryDir dir;
    ASSERT_TRUE(install_program(QDir(dir.path()), R"({"classname":"c1","myname":"s1"})"));

    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.start(dir.filePath("orvanta"), {});
    ASSERT_TRUE(program.waitForStarted());

    const QString id = wait_for_window("ArdenvaTamselQorin");
    ASSERT_FALSE(id.isEmpty()) << "no window appeared";
    const QStringList geometry = shell("xdotool getwindowgeometry --shell " + id).split('\n');
    int x = 0, y = 0, w = 0;
    for (const QString& line : geometry) {
        if (line.startsWith("X="))
            x = line.mid(2).toInt();
        if (line.startsWith("Y="))
            y = line.mid(2).toInt();
        if (line.startsWith("WIDTH="))
            w = line.mid(6).toInt();
    }
    EXPECT_EQ(y, 0);
    const int screen_width = shell("xdotool getdisplaygeometry | cut -d' ' -f1").toInt();
    EXPECT_EQ(x, (screen_width - w) / 2);

    // The exit button sits at the right end of the tool bar.
    shell(QString("xdotool mousemove %1 %2 click 1").arg(x + w - 46).arg(y + 75));
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not exit";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
