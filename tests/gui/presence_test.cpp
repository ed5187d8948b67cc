// The seat table as the main window keeps it: announcements, "online",
// "offline" and "iamteacher", the online count and the seat files.
#include "main_window_fixture.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QStringList items(const QListWidget* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->item(i)->text();
    return out;
}

QString last_log_line(const Tfrmmain& w) { return w.Memodebug->toPlainText().split('\n').last(); }

void write_file(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray read_file(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Presence, OnlineFromANewAddressOnAFreshMachine)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) { c.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(8, 9, 10)); }; });
    EXPECT_EQ(w.cmdonline->text(), "在线: 0");
    w.online_action("10.213.7.20", "小明");
    EXPECT_EQ(items(w.lbip), QStringList({"10.213.7.20"}));
    EXPECT_EQ(items(w.lbstname), QStringList({"小明"}));
    EXPECT_EQ(items(w.lbonline), QStringList({"10", "0", "0"}));
    EXPECT_EQ(w.cmdonline->text(), "在线：1");
    EXPECT_EQ(last_log_line(w), w.date_time_text() + "上线, ip: 10.213.7.20 , stname: 小明");
    EXPECT_TRUE(w.date_time_text().contains("10"));
}

TEST(Presence, CounterAgesWithEachAnnouncementAndTheCountFollowsMessagesOnly)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    const qint64 announced = tag(w.Timeronline);   // the start-up announcement counts
    EXPECT_EQ(announced, 1);
    w.online_action("10.0.0.1", "a");
    w.online_action("10.0.0.2", "b");
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        w.online(w.Timeronline);
        seen << w.lbonline->item(0)->text();
    }
    EXPECT_EQ(seen, QStringList({"9", "8", "7", "6", "6"}));
    EXPECT_EQ(tag(w.Timeronline), announced + 5);
    // The ageing does not recount; the next message does.
    EXPECT_EQ(w.cmdonline->text(), "在线：2");
    // An "offline" from an address that is no seat is only logged.
    w.offline_action("10.0.0.9", "{X}");
    EXPECT_EQ(last_log_line(w), "下线, ip: 10.0.0.9 , guid: {X}");
    EXPECT_EQ(w.cmdonline->text(), "在线：2");
    w.offline_action("10.0.0.1", "{Y}");
    EXPECT_EQ(w.cmdonline->text(), "在线：0");
    w.online_action("10.0.0.2", "b");
    EXPECT_EQ(items(w.lbonline), QStringList({"6", "10", "0"}));
    EXPECT_EQ(w.cmdonline->text(), "在线：1");
}

TEST(Presence, OfflineSetsTheThresholdAndLeavesTheTeacherList)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    w.online_action("10.0.0.1", "a");
    w.teacher_update("10.0.0.1");
    w.teacher_update("10.0.0.1");
    w.teacher_update("10.0.0.7");
    EXPECT_EQ(items(w.lbteacher), QStringList({"10.0.0.1", "10.0.0.7"}));
    w.offline_action("10.0.0.1", "{G}");
    EXPECT_EQ(items(w.lbonline), QStringList({"6", "0", "0"}));
    EXPECT_EQ(items(w.lbteacher), QStringList({"10.0.0.7"}));
    EXPECT_EQ(w.cmdonline->text(), "在线：0");
}

TEST(Presence, SeatsBeyondTheSeatCountAreNeverAged)
{
    MainWindowFixture f;
    f.write_config(R"({"classname":"c","totalnumber":1,"linenumber":1})");
    Tfrmmain& w = f.make();
    w.online_action("10.0.0.1", "a");
    w.online_action("10.0.0.2", "b");
    for (int i = 0; i < 6; ++i)
        w.online(nullptr);
    EXPECT_EQ(items(w.lbonline), QStringList({"6", "10", "0"}));
}

TEST(Presence, SeatFilesLoadAtStartAndAreSavedAtClosing)
{
    MainWindowFixture f;
    write_file("newip.txt", "\xEF\xBB\xBF" "10.0.0.1\n10.0.0.2\n\n");
    write_file("newname.txt", "甲\n");
    Tfrmmain& w = f.make();
    EXPECT_EQ(items(w.lbip), QStringList({"10.0.0.1", "10.0.0.2", ""}));
    EXPECT_EQ(items(w.lbstname), QStringList({"甲", "Noname", "Noname"}));
    EXPECT_EQ(items(w.lbonline), QStringList({"0", "0", "0"}));
    w.online_action("10.0.0.3", "乙\r\n丙");
    w.close();
    EXPECT_EQ(read_file("newip.txt"), "\xEF\xBB\xBF" "10.0.0.1\n10.0.0.2\n\n10.0.0.3\n");
    EXPECT_EQ(read_file("newname.txt"), "\xEF\xBB\xBF" "甲\nNoname\nNoname\n乙  丙\n");
}

TEST(Presence, OddSeatFilesAreSavedBackAsTheyWere)
{
    MainWindowFixture f;
    QByteArray ips = "\xEF\xBB\xBF";
    for (int i = 0; i < 3000; ++i)
        ips += "10.1." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) + "\n";
    const QByteArray names = "\xEF\xBB\xBF" + QByteArray(20000, 'n') + "\n\xFF\xC3 broken\n\n";
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray("a\0\n\0", 4);
    write_file("newip.txt", ips);
    write_file("newname.txt", names);
    {
        Tfrmmain& w = f.make();
        EXPECT_EQ(w.lbip->count(), 3000);
        EXPECT_EQ(w.lbonline->count(), 3000);
        EXPECT_EQ(w.lbstname->count(), 3000);
        w.seats.lbstname.resize(3);   // a name list shorter than the addresses is saved as it is
        w.close();
    }
    EXPECT_EQ(read_file("newip.txt"), ips);
    EXPECT_EQ(read_file("newname.txt"), names);

    write_file("newname.txt", utf16);
    QFile::remove("newip.txt");
    f.window.reset();
    Tfrmmain& again = f.make();
    EXPECT_EQ(again.seats.lbstname.front(), "a");
    again.close();
    EXPECT_EQ(read_file("newname.txt"), utf16);
}

TEST(Presence, UnwritableSeatFilesAreReportedAndTheWindowStillCloses)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    ASSERT_TRUE(QDir().mkdir("newip.txt"));   // a folder where the file should go
    testing::internal::CaptureStderr();
    w.close();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("newip.txt"), std::string::npos) << err;
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(read_file("newname.txt"), "\xEF\xBB\xBF");
}
