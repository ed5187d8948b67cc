// The user manual that the build puts beside the executable opens as a PDF
// and holds its Chinese text.
#include "sandbox.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

TEST(HelpManual, BuiltBesideTheProgramAndReadable)
{
    REQUIRE_SANDBOX();
    const QString pdf = QStringLiteral(ORVANTA_BIN_DIR "/") + QStringLiteral("KP51734_ArdenvaTamselQorin版安装使用手册.pdf");
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* heading : {"安装使用手册", "第一次启动和设置", "教师演示", "收看演示", "监看", "录音", "远程关机"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(heading))) << heading;
}
