// A recorded demonstration (录屏 set): its mp4 is made only where it can be
// written, and what the button shows and whether late machines are called
// in ("onbroading") follow the demonstration that runs, not the setting.
#include "core/command_lines.h"
#include "recording_support.h"
#include "settings_shutdown_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString encoder_line_without_mp4()
{
    const QSize s = QGuiApplication::primaryScreen()->size();
    return QString::fromStdString(
        encoder_command_line(Build::Linux, QString("%1x%2").arg(s.width()).arg(s.height()).toStdString(), {}));
}

// The tick's captions and the ticks that sent "onbroading", over `ticks` ticks.
struct Ticks {
    QStringList captions;
    std::vector<int> onbroading;
};

Ticks tick(Tfrmmain& w, QList<SentDatagram>& sent, int ticks)
{
    Ticks t;
    for (int n = 0; n < ticks; ++n) {
        sent.clear();
        w.Timermp3Timer(w.Timermp3);
        t.captions << w.cmdencoder->text();
        if (sent_with_cmd(sent, "onbroading") > 0)
            t.onbroading.push_back(int(tag(w.Timermp3)));
    }
    return t;
}

TEST(DemonstrationMp4, AFolderThatCannotTakeTheMp4LeavesOnlyTheMp4OutAndTheWindowSaysWhy)
{
    struct Case {
        const char* name;
        std::function<QString(const QString& test_folder)> folder;   // the recordings folder, made as the case needs
    };
    const Case cases[] = {
        {"a missing folder", [](const QString& t) { return t + "gone/"; }},
        {"a file in the folder's place",
         [](const QString& t) {
             touch(t + "a file");
             return t + "a file/";
         }},
        // Not writable even for the superuser: nothing can be created there.
        {"a folder nothing can be written into", [](const QString&) { return QString("/proc/"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        Tfrmmain& w = f.make();
        w.classname = "c1";
        w.idrecordmp4 = true;
        w.mp4folder = c.folder(f.folder());
        const QString folder = QDir::toNativeSeparators(QFileInfo(w.mp4folder + "x").absolutePath());
        f.sent().clear();
        f.processes->calls.clear();
        MessageBoxCatcher boxes;

        w.cmdencoder->click();
        w.Timermp3->stop();   // the test ticks by itself

        // The class gets its demonstration, on the line without the mp4.
        EXPECT_EQ(sent_with_cmd(f.sent(), "on"), 3);
        EXPECT_EQ(w.runExe, encoder_line_without_mp4());
        EXPECT_EQ(f.processes->calls,
                  (std::vector<ProcessCall>{{"run", encoder_line_without_mp4().toStdString(), ProgRole::Encoder}}));
        const QString text = "录屏文件夹不可写，本次演示不录屏：" + folder;
        EXPECT_EQ(boxes.texts(), QStringList{text});
        EXPECT_TRUE(logged(w, text));
        for (const QString& line : log_lines(w))
            EXPECT_FALSE(line.startsWith("同时录屏到文件")) << line.toStdString();
        EXPECT_TRUE(w.isMp4Recording);
        EXPECT_TRUE(w.cmdencoder->isEnabled());

        // Its clock is a plain demonstration's, and nobody is called in.
        const Ticks t = tick(w, f.sent(), 15);
        EXPECT_EQ(t.captions.last(), "演示 0:0:15");
        EXPECT_TRUE(t.onbroading.empty());

        // The setting stays: the idle caption says the next one records.
        w.cmdencoder->click();
        EXPECT_EQ(w.cmdencoder->text(), w.encode_mp4_str);
        EXPECT_EQ(sent_with_cmd(f.sent(), "off"), 3);
    }
}

TEST(DemonstrationMp4, RecordingChangedInTheSettingsDuringADemonstrationCountsFromTheNextOne)
{
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "录屏 on, then off" : "录屏 off, then on");
        WindowsFixture f;
        f.write_config(R"({"classname":"c1","myname":"t1","iamteacher":true})");
        Tfrmmain& w = f.make_all();
        w.idrecordmp4 = recorded;
        w.mp4folder = f.folder();
        const QString clock_word = recorded ? "录/演 " : "演示 ";
        const QString other_word = recorded ? "演示 " : "录/演 ";

        w.cmdencoder->click();
        w.Timermp3->stop();   // the test ticks by itself
        ASSERT_EQ(w.runExe.contains(" -f mp4 "), recorded);
        tick(w, f.sent(), 5);

        run_settings(w, true, [recorded](Tfrmclass* d) { d->cbrecordmp4->setChecked(!recorded); });
        ASSERT_EQ(w.idrecordmp4, !recorded);
        EXPECT_TRUE(w.isMp4Recording);
        EXPECT_EQ(w.cmdencoder->text(), clock_word + "0:0:5");

        // The running demonstration goes on as it began.
        const Ticks during = tick(w, f.sent(), 25);
        EXPECT_EQ(during.captions.first(), clock_word + "0:0:6");
        EXPECT_EQ(during.captions.last(), clock_word + "0:0:30");
        EXPECT_EQ(during.onbroading, (recorded ? std::vector<int>{15, 30} : std::vector<int>{}));

        // Stopped, the button tells what the next one does, and the next one does it.
        w.cmdencoder->click();
        EXPECT_EQ(w.cmdencoder->text(), recorded ? w.encodestr : w.encode_mp4_str);
        w.cmdencoder->click();
        w.Timermp3->stop();
        EXPECT_EQ(w.runExe.contains(" -f mp4 "), !recorded);
        const Ticks next = tick(w, f.sent(), 15);
        EXPECT_EQ(next.captions.last(), other_word + "0:0:15");
        EXPECT_EQ(next.onbroading, recorded ? std::vector<int>{} : std::vector<int>{15});
        w.cmdencoder->click();
    }
}

}  // namespace
