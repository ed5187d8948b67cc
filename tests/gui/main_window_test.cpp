// The main window as created: its controls as designed, the start-up
// captions, the timers, this run's identity and the configuration defaults.
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct ButtonCase {
    const char* name;
    const char* text;
    int width;
    bool takes_focus;
    int tag;
};

}  // namespace

TEST(MainWindow, ToolBarButtonsAsDesigned)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    // Texts after start-up: the stream and record buttons show the build's
    // caption strings, the media button its two-line caption.
    const ButtonCase cases[] = {
        {"cmdencoder", nullptr, 201, false, 1},  {"cmdplay", "收看", 88, false, 0},
        {"cmdshutdown", "关机", 88, false, 0},    {"cmdrecord", "录音", 88, false, 0},
        {"cmdmedia", "我的\r\n媒体..", 53, false, 0}, {"cmdmonitor", "监看", 88, false, 0},
        {"cmdhelp", "帮助", 88, false, 0},        {"cmdexit", "退出", 88, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = w.findChild<QToolButton*>(c.name);
        ASSERT_NE(b, nullptr);
        if (c.text)
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(b->width(), c.width);
        EXPECT_EQ(b->focusPolicy() != Qt::NoFocus, c.takes_focus);
        EXPECT_EQ(tag(b), c.tag);
    }
    EXPECT_TRUE(w.cmdmonitor->isCheckable());
    EXPECT_FALSE(w.cmdmonitor->isChecked());
    EXPECT_TRUE(w.cmdexit->autoRepeat());
    EXPECT_FALSE(w.cmdsavescreen->isVisibleTo(&w));
    EXPECT_EQ(w.cmdsavescreen->text(), "抓屏");
}

TEST(MainWindow, ToolBarMarginsWithTheMediaButtonsOwn)
{
    MainWindowFixture f;
    f.write_config(R"({"classname":"c","myname":"t","iamteacher":true,"iddebug":true})");
    Tfrmmain& w = f.make();
    w.show();
    settle();
    const auto right_of = [](const QWidget* b) { return b->x() + b->width(); };
    // Every button keeps 1 on each side; 我的媒体 keeps top 2, right 2, bottom 1, left 0.
    for (QWidget* b : {w.cmdencoder, w.cmdplay, w.cmdshutdown, w.cmdrecord, w.cmdmonitor, w.cmdhelp, w.cmdexit}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->y(), 1);
        EXPECT_EQ(b->height(), 41);
    }
    EXPECT_EQ(w.cmdencoder->x(), 1);
    EXPECT_EQ(w.cmdplay->x(), right_of(w.cmdencoder) + 2);
    EXPECT_EQ(w.cmdmedia->x(), right_of(w.cmdrecord) + 1 + 0);
    EXPECT_EQ(w.cmdmedia->y(), 2);
    EXPECT_EQ(w.cmdmedia->height(), 43 - 2 - 1);
    EXPECT_EQ(w.cmdmonitor->x(), right_of(w.cmdmedia) + 2 + 1);
    EXPECT_EQ(right_of(w.cmdexit), w.Paneltools->width() - 1);
    EXPECT_EQ(right_of(w.cmdhelp), w.cmdexit->x() - 2);
}

TEST(MainWindow, TheRecordButtonsCaptionWraps)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    w.show();
    settle();
    // Two captions of the same length, too wide for one line: the rows in
    // which their drawings differ are the rows the caption is drawn in.
    const auto drawn = [&](const QString& caption) {
        w.cmdrecord->setText(caption);
        return w.cmdrecord->grab().toImage();
    };
    const QImage a = drawn(QStringLiteral("录音录音录音录音录音录音"));
    const QImage b = drawn(QStringLiteral("一二三四五六七八九十百千"));
    ASSERT_EQ(a.size(), b.size());
    int first = -1, last = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    ASSERT_GE(first, 0);
    EXPECT_GT(last - first + 1, w.cmdrecord->fontMetrics().height() * 3 / 2) << "the caption stays on one line";
}

TEST(MainWindow, TopBarListsMenuAndHiddenPictures)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    EXPECT_EQ(w.windowTitle(), "ArdenvaTamselQorin版");
    EXPECT_EQ(w.Layouttop->height(), 97);
    EXPECT_EQ(w.Paneltools->height(), 43);
    EXPECT_EQ(w.Paneltools->y(), 53);
    EXPECT_EQ(w.lblclass->toolTip(), "更换教室、名字等系统设置");
    EXPECT_EQ(w.cmdmyname->toolTip(), "更换教室、名字等系统设置");
    EXPECT_TRUE(w.lblclass->icon().isNull());
    EXPECT_FALSE(w.cmdmyname->icon().isNull());
    EXPECT_EQ(w.cmdonline->text(), "在线: 0");
    EXPECT_FALSE(w.Imagebase->isVisibleTo(&w));
    EXPECT_EQ(w.Imagebase->bitmap.size(), QSize(180, 180));
    EXPECT_EQ(w.Image2->bitmap.size(), QSize(1920, 1080));
    EXPECT_FALSE(w.Image2->isVisibleTo(&w));
    EXPECT_FALSE(w.ImageViewer1->isVisibleTo(&w));
    EXPECT_EQ(w.ImageList1.size(), 13);

    EXPECT_EQ(w.lbonline->count(), 3);
    for (int i = 0; i < w.lbonline->count(); ++i)
        EXPECT_EQ(w.lbonline->item(i)->text(), "0");
    EXPECT_EQ(w.lbip->count(), 0);
    EXPECT_EQ(w.lbstname->count(), 0);
    EXPECT_EQ(w.lbteacher->count(), 0);
    EXPECT_EQ(w.Paneldebug->width(), 363);

    const QStringList menu = {"Menutitle", "-", "远程关机", "观看演示"};
    QStringList texts;
    for (QAction* a : w.PopupMenu1->actions())
        texts << a->text();
    EXPECT_EQ(texts, menu);
    EXPECT_TRUE(w.MenuItem4->isSeparator());
}

TEST(MainWindow, TimersAndLog)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    EXPECT_TRUE(w.Timeronline->isActive());
    EXPECT_EQ(w.Timeronline->interval(), 15000);
    EXPECT_FALSE(w.Timermp3->isActive());
    EXPECT_EQ(w.Timermp3->interval(), 1000);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 20000);

    // Three empty design lines, then the log of start-up.
    const QStringList lines = w.Memodebug->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 3), QStringList({"", "", ""}));
    EXPECT_TRUE(lines.contains("my guid: " + w.myguid));
}

TEST(MainWindow, GuidTextForm)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    EXPECT_TRUE(form.match(w.myguid).hasMatch()) << w.myguid.toStdString();
    const QString second = w.new_guid_text();
    EXPECT_TRUE(form.match(second).hasMatch());
    EXPECT_NE(second, w.myguid);
}

TEST(MainWindow, FirstStartWithoutConfigurationWritesNothing)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    EXPECT_EQ(w.jsonfile, f.folder() + "config.json");
    EXPECT_EQ(w.classname, "1");
    EXPECT_EQ(w.myname, "noname");
    EXPECT_EQ(w.totalnumber, 32);
    EXPECT_EQ(w.linenumber, 4);
    EXPECT_FALSE(w.idteacher);
    w.close();
    EXPECT_FALSE(QFile::exists(w.jsonfile));
}

TEST(MainWindow, ClosingStopsPlayerThenEncoderOnce)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    f.processes->calls.clear();
    w.show();
    w.close();
    w.close();
    std::vector<ProcessCall> stops;
    for (const auto& c : f.processes->calls)
        if (c.op == "stop")
            stops.push_back(c);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].arg, "ffplay");
    EXPECT_EQ(stops[1].arg, "ffmpeg");
}

TEST(MainWindow, FailedConfigurationWriteKeepsSettingsAndTellsTheUser)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    w.jsonfile = f.folder() + "missing-folder/config.json";
    w.jcfg->replace("classname", JsonValue::string("7"));
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown = box->findChild<QLabel*>("qt_msgbox_label") ? "box" : "other";
            box->close();
        }
    });
    EXPECT_FALSE(w.write_configuration());
    EXPECT_EQ(shown, "box");
    ASSERT_TRUE(w.jcfg);
    EXPECT_EQ(w.jcfg->find("classname")->text, "7");
}

TEST(MainWindow, UnreadableConfigurationCountsAsNoDocument)
{
    MainWindowFixture f;
    ASSERT_TRUE(QDir(f.folder()).mkdir("config.json"));   // exists, but cannot be read as a file
    Tfrmmain& w = f.make();
    EXPECT_FALSE(w.jcfg.has_value());
    EXPECT_EQ(w.classname, "");
    EXPECT_EQ(w.myname, "");
    EXPECT_EQ(w.totalnumber, 32);
    EXPECT_EQ(w.linenumber, 4);
    EXPECT_TRUE(w.Memodebug->toPlainText().contains("config.json: ")) << w.Memodebug->toPlainText().toStdString();
}

TEST(MainWindow, ConfigurationFieldsAndSeatsFromTheFile)
{
    MainWindowFixture f;
    f.write_config(R"({"classname":"三班","myname":"老师","totalnumber":"40","linenumber":5,)"
                   R"("iamteacher":"TRUE","mp4folder":"/srv/rec/","ip":[{"ip":"10.0.0.5","name":"甲"}],"iddebug":0})");
    Tfrmmain& w = f.make();
    EXPECT_EQ(w.classname, "三班");
    EXPECT_EQ(w.myname, "老师");
    EXPECT_EQ(w.totalnumber, 40);
    EXPECT_EQ(w.linenumber, 5);
    EXPECT_TRUE(w.idteacher);
    EXPECT_EQ(w.mp4folder, "/srv/rec/");
    EXPECT_FALSE(w.iddebug);
    EXPECT_EQ(w.seats.lbip, std::vector<std::string>{"10.0.0.5"});
    EXPECT_EQ(w.seats.lbstname, std::vector<std::string>{"甲"});
    EXPECT_EQ(w.seats.lbonline.size(), 3u);
    const QString log = w.Memodebug->toPlainText();
    EXPECT_TRUE(log.contains("load jsonfile:" + w.jsonfile));
    EXPECT_TRUE(log.contains("mp4folder： /srv/rec/"));
}
