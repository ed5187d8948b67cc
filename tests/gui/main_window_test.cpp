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
