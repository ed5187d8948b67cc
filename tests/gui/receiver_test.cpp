// The datagram handler's steps and dispatch, fed directly (no sockets).
#include "receiver_window.h"

#include "core/build.h"
#include "core/command_lines.h"

#include <QListWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <random>

namespace {

const QString peer = "10.213.7.42";

class Receiver : public ::testing::Test {
protected:
    Receiver()
    {
        w().classname = "三年二班";
        w().myname = "me";
        w().Memodebug->clear();
        rw.processes->calls.clear();
        w().context.sent->clear();
    }
    Tfrmmain& w() { return rw.w(); }
    void read(const QByteArray& data, const QString& from = peer) { w().IdUDPServer1UDPRead(data, from); }
    QByteArray from_a(MessageKind kind) { return ReceiverWindow::message(kind, other_guid_a, w().classname); }
    QByteArray from_b(MessageKind kind) { return ReceiverWindow::message(kind, other_guid_b, w().classname); }
    std::vector<std::string> kills() const
    {
        std::vector<std::string> out;
        for (const auto& c : rw.processes->calls)
            if (c.op == "kill")
                out.push_back(c.arg);
        return out;
    }

    ReceiverWindow rw{false};
};

} // namespace

// ---- repeat filter ------------------------------------------------------------

TEST_F(Receiver, RepeatFilterCountsHandlings)
{
    const QByteArray a = from_a(MessageKind::IamTeacher);
    const QByteArray b = from_b(MessageKind::IamTeacher);
    struct Case {
        const char* name;
        QList<QByteArray> arrivals;
        int handled;
    } cases[] = {
        {"three copies collapse to one handling", {a, a, a}, 1},
        {"A,B,A,B,A,B is handled six times", {a, b, a, b, a, b}, 6},
        {"two machines' copies in turn", {a, a, a, b, b, b}, 2},
        {"the same text later with nothing between is ignored", {a, a, a, a, a, a, a, a, a}, 1},
        {"an empty datagram between makes it new again", {a, QByteArray(), a}, 2},
        {"an empty datagram first is a repeat of nothing", {QByteArray(), a}, 1},
    };
    for (const auto& c : cases) {
        w().DLCMDSTR.clear();
        w().Memodebug->clear();
        for (const auto& d : c.arrivals)
            read(d);
        EXPECT_EQ(rw.count_logged(rw.stamped("教师在线, ip: ")), c.handled) << c.name;
    }
}

TEST_F(Receiver, EmptyDatagramSetsTheFilterAndDoesNothingElse)
{
    read(from_a(MessageKind::IamTeacher));
    const QString before = w().Memodebug->toPlainText();
    read(QByteArray());
    EXPECT_EQ(w().DLCMDSTR, QString());
    EXPECT_EQ(w().Memodebug->toPlainText(), before);
    EXPECT_TRUE(w().context.sent->isEmpty());
}

TEST_F(Receiver, FilterHoldsTheDecodedTextOfAnySender)
{
    const QByteArray m = from_a(MessageKind::IamTeacher);
    read(m, "10.0.0.1");
    EXPECT_EQ(w().DLCMDSTR, QString::fromUtf8(m));
    // The same bytes from another machine are a repeat too.
    read(m, "10.0.0.2");
    EXPECT_EQ(rw.count_logged(rw.stamped("教师在线, ip: ")), 1);
    // Malformed UTF-8 decodes the same way every time.
    const QByteArray bad("\xff\xfe{\x80", 4);
    read(bad);
    const QString first = w().DLCMDSTR;
    w().DLCMDSTR.clear();
    read(bad);
    EXPECT_EQ(w().DLCMDSTR, first);
    EXPECT_TRUE(first.contains(QChar(0xFFFD)));
}

// ---- log size -------------------------------------------------------------------

TEST_F(Receiver, LogIsEmptiedAbove900Lines)
{
    auto fill = [&](int lines) {
        QStringList l;
        for (int i = 0; i < lines; ++i)
            l << QString("line %1").arg(i);
        w().Memodebug->setPlainText(l.join('\n'));
    };
    auto line_count = [&] {
        return w().Memodebug->document()->isEmpty() ? 0 : w().Memodebug->document()->blockCount();
    };
    const QByteArray unknown = R"({"guid":"{X}","cmd":"nothing","classname":"三年二班"})";
    const QByteArray logs_one = from_a(MessageKind::IamTeacher);
    struct Case {
        const char* name;
        int lines;
        QByteArray datagram;
        bool repeat;
        int after;
    } cases[] = {
        {"900 lines stay", 900, unknown, false, 900},
        {"901 lines are emptied", 901, unknown, false, 0},
        {"emptied before the datagram's own line", 901, logs_one, false, 1},
        {"a repeat never empties", 901, unknown, true, 901},
        {"a picture datagram empties too", 950, QByteArray("\x89PNG", 4), false, 0},
    };
    for (const auto& c : cases) {
        w().DLCMDSTR = c.repeat ? QString::fromUtf8(c.datagram) : QString();
        fill(c.lines);
        read(c.datagram);
        EXPECT_EQ(line_count(), c.after) << c.name;
    }
}

// ---- acceptance ------------------------------------------------------------------

TEST_F(Receiver, AcceptsOnlyOtherMachinesOfTheSameClass)
{
    struct Case {
        const char* name;
        QString own_class;
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"another machine of the class", "三年二班", ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "三年二班"), true},
        {"own echo", "三年二班", ReceiverWindow::message(MessageKind::IamTeacher, w().myguid, "三年二班"), false},
        {"other class", "三年二班", ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "三年一班"), false},
        {"class differs in letter case", "abc", ReceiverWindow::message(MessageKind::IamTeacher, other_guid_a, "ABC"), false},
        {"no classname, own class set", "三年二班", R"({"guid":"{G}","cmd":"iamteacher"})", false},
        {"no classname, own class empty", "", R"({"guid":"{G}","cmd":"iamteacher"})", true},
        {"no guid is never own", "三年二班", R"({"cmd":"iamteacher","classname":"三年二班"})", true},
        {"classname of another type", "1", R"({"guid":"{G}","cmd":"iamteacher","classname":1})", true},
        {"first of two classnames counts", "a", R"({"guid":"{G}","cmd":"iamteacher","classname":"a","classname":"b"})", true},
    };
    for (const auto& c : cases) {
        w().classname = c.own_class;
        w().DLCMDSTR.clear();
        w().Memodebug->clear();
        read(c.text);
        EXPECT_EQ(rw.count_logged(rw.stamped("教师在线, ip: ")), c.accepted ? 1 : 0) << c.name;
    }
}

TEST_F(Receiver, OfflineIsHandledFromAnyone)
{
    struct Case {
        QString guid;
        QString cls;
    } cases[] = {{other_guid_a, w().classname}, {w().myguid, w().classname}, {other_guid_b, "另一个班"}, {"", ""}};
    for (const auto& c : cases) {
        w().Memodebug->clear();
        read(ReceiverWindow::message(MessageKind::Offline, c.guid, c.cls));
        EXPECT_TRUE(rw.logged("下线, ip: " + peer + " , guid: " + c.guid)) << c.cls.toStdString();
    }
}

// ---- dispatch ----------------------------------------------------------------------

TEST_F(Receiver, KindsWithTheirLogLines)
{
    struct Case {
        MessageKind kind;
        QString line;   // "" : the kind writes no line of its own
        bool stamped;
    } cases[] = {
        {MessageKind::On, "接收广播。", false},
        {MessageKind::Off, "停止广播。", true},
        {MessageKind::IamTeacher, "教师在线, ip: " + peer + " , guid: " + other_guid_a, true},
        {MessageKind::RecorderBegin, "开始录音指令...", true},
        {MessageKind::RecorderEnd, "录音停止指令...", true},
        {MessageKind::Shutdown, "关机, ip: " + peer + " , guid: " + other_guid_a, true},
    };
    for (const auto& c : cases) {
        w().DLCMDSTR.clear();
        w().Memodebug->clear();
        read(from_a(c.kind));
        const QString expected = c.stamped ? rw.stamped(c.line) : c.line;
        EXPECT_TRUE(rw.logged(expected)) << message_cmd(c.kind) << " log: " << w().Memodebug->toPlainText().toStdString();
    }
}

TEST_F(Receiver, UnknownKindsAndNonObjectsLeaveNoTrace)
{
    const QByteArray cases[] = {
        R"({"guid":"{G}","cmd":"reboot","classname":"三年二班"})",
        R"({"guid":"{G}","cmd":"","classname":"三年二班"})",
        R"({"guid":"{G}","classname":"三年二班"})",
        R"({"guid":"{G}","cmd":"ON","classname":"三年二班"})",
        R"({"guid":"{G}","cmd":["on"],"classname":"三年二班"})",
        R"(["on"])",
        R"("on")",
        "100",
        "null",
        "  {}  ",
    };
    for (const auto& c : cases) {
        w().Memodebug->clear();
        read(c);
        EXPECT_EQ(w().DLCMDSTR, QString::fromUtf8(c));
        EXPECT_TRUE(w().Memodebug->toPlainText().isEmpty()) << c.toStdString();
        EXPECT_TRUE(w().context.sent->isEmpty());
        EXPECT_TRUE(rw.processes->calls.empty());
    }
}

TEST_F(Receiver, OnSetsTheWatchCaptionBeforeWatching)
{
    // Whatever the button showed, watching starts from the idle caption: the
    // handler logs the caption it finds, and a player is started, never ended.
    const std::vector<ProcessCall> player_started = {{"run", player_command_line(this_build), ProgRole::Player}};
    for (const QString& shown : {QStringLiteral("something else"), w().playing}) {
        SCOPED_TRACE(shown.toStdString());
        w().DLCMDSTR.clear();
        w().Memodebug->clear();
        rw.processes->calls.clear();
        w().cmdplay->setText(shown);
        read(from_a(MessageKind::On));
        const QStringList log = rw.log();
        const qsizetype received = log.indexOf("接收广播。");
        ASSERT_GE(received, 0);
        ASSERT_GT(log.size(), received + 1);
        EXPECT_EQ(log[received + 1], w().playstr);
        EXPECT_EQ(rw.processes->calls, player_started);
        EXPECT_EQ(w().cmdplay->text(), w().playing);
    }
}

TEST_F(Receiver, OnbroadingStartsWatchingOnlyWhenIdle)
{
    struct Case {
        const char* name;
        bool isplaying;
        bool caption_idle;
        bool enabled;
        bool second_line;
    } cases[] = {
        {"idle and enabled", false, true, true, true},
        {"idle and disabled", false, true, false, true},
        {"already playing", true, true, true, false},
        {"caption not idle", false, false, true, false},
    };
    for (const auto& c : cases) {
        w().DLCMDSTR.clear();
        w().Memodebug->clear();
        w().isplaying = c.isplaying;
        w().cmdplay->setText(c.caption_idle ? w().playstr : w().playing);
        w().cmdplay->setEnabled(c.enabled);
        read(from_a(MessageKind::OnBroading));
        EXPECT_TRUE(rw.logged(rw.stamped("接收广播持续指令。"))) << c.name;
        const QString second = rw.stamped("cmdplay.text:" + w().playstr + ", playstr:" + w().playstr + "." +
                                          (c.enabled ? "-1" : "0"));
        EXPECT_EQ(rw.logged(second), c.second_line) << c.name << " log: " << w().Memodebug->toPlainText().toStdString();
    }
}

TEST_F(Receiver, OffResetsTheButtonsAndEndsThePlayerTwice)
{
    w().isplaying = true;
    w().cmdplay->setText(w().playing);
    w().cmdplay->setEnabled(false);
    w().cmdencoder->setEnabled(false);
    read(from_a(MessageKind::Off));
    EXPECT_EQ(w().cmdplay->text(), w().playstr);
    EXPECT_TRUE(w().cmdplay->isEnabled());
    EXPECT_TRUE(w().cmdencoder->isEnabled());
    EXPECT_FALSE(w().isplaying);
    EXPECT_EQ(kills(), std::vector<std::string>({"ffplay", "ffplay"}));
}

TEST_F(Receiver, ShutdownAnnouncesOfflineThenRunsTheShutdownLine)
{
    read(from_a(MessageKind::Shutdown));
    EXPECT_TRUE(rw.logged(rw.stamped("关机, ip: " + peer + " , guid: " + other_guid_a)));
    const QByteArray offline = ReceiverWindow::message(MessageKind::Offline, w().myguid, w().classname, w().myname);
    ASSERT_EQ(w().context.sent->size(), 3);
    for (const auto& d : *w().context.sent) {
        EXPECT_EQ(d.payload, offline);
        EXPECT_EQ(d.host, QString());
        EXPECT_EQ(d.port, 9022);
    }
    std::vector<std::string> runs;
    for (const auto& c : rw.processes->calls)
        if (c.op == "run")
            runs.push_back(c.arg);
    EXPECT_EQ(runs, std::vector<std::string>({this_build == Build::Linux ? "shutdown now" : "shutdown /s /t 0"}));
}

TEST_F(Receiver, ScreenpicClearsTheViewerKeepingItsSize)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    w().ImageViewer1->set_bitmap(picture);
    read(ReceiverWindow::message(MessageKind::Online, other_guid_a, w().classname).replace("online", "screenpic"));
    EXPECT_TRUE(rw.logged(rw.stamped("传送屏幕")));
    const QImage& now = w().ImageViewer1->bitmap;
    EXPECT_EQ(now.size(), QSize(40, 30));
    EXPECT_EQ(now.pixelColor(5, 5).alpha(), 0);
}

// ---- bad input ---------------------------------------------------------------------

TEST_F(Receiver, AnyPayloadIsHandledWithoutACrash)
{
    std::mt19937 rng(2026);
    QList<QByteArray> cases = {
        QByteArray("\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x90\x28\xbc", 11),
        QByteArray(200000, '['),
        QByteArray(200000, '{'),
        QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000),
        R"({"guid":"{G}","cmd":"on","classn)",
        R"({"guid":{"a":1},"cmd":1,"classname":[],"myname":null})",
        QByteArray("{\"cmd\":\"on") + QByteArray(1, '\0') + QByteArray("\",\"classname\":\"三年二班\"}"),
    };
    for (int n = 0; n < 20; ++n) {
        QByteArray noise(int(rng() % 65000), '\0');
        for (auto& ch : noise)
            ch = char(rng());
        cases << noise;
    }
    for (const auto& c : cases)
        read(c);
    SUCCEED();
}
