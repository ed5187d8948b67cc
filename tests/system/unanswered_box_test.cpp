// A machine whose recording cannot start says so in a box and goes on
// obeying its class while nobody answers it; a teacher in that case still
// ends the class's recording with its next click. The real program in the
// sandbox, its `shutdown` a stand-in that records its arguments.
#include "../net/udp_support.h"
#include "control_sniffer.h"
#include "core/messages.h"
#include "program_run.h"
#include "sandbox.h"
#include "system_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray teacher_says(MessageKind kind)
{
    return QByteArray::fromStdString(
        build_message(kind, Sender{"{0A0B0C0D-0000-4000-8000-00000000B0C5}", "c1", "t1"}));
}

// The box open in the program's window, as its test channel reads it; empty
// when none is.
QString open_box(ProgramRun& run)
{
    const QJsonObject reply = QJsonDocument::fromJson(run.control("modal")).object();
    return reply.value("value").toObject().value("text").toString();
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A student whose recordings folder is missing, its shut-down line logged
// by the sandbox's stand-in.
struct StudentWithoutRecordingsFolder {
    EndsLeftovers leftovers;
    QTemporaryDir dir;
    QString folder = dir.filePath("student");
    QString missing = dir.filePath("gone");
    QString shutdown_log = folder + "/shutdown.log";
    ProgramRun run{folder};

    bool start()
    {
        install_student(folder, missing + "/");
        return run.start({{"ORVANTA_SHUTDOWN_LOG", shutdown_log}});
    }
};

}  // namespace

TEST(UnansweredBox, AStudentWhoseRecordingsFolderIsMissingStillWatchesAndShutsDownWithItsBoxOpen)
{
    REQUIRE_SANDBOX();
    StudentWithoutRecordingsFolder student;
    ASSERT_TRUE(student.start());
    ProgramRun& run = student.run;
    const QString& missing = student.missing;
    const QString& shutdown_log = student.shutdown_log;

    send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
    ASSERT_TRUE(pump_until([&] { return !open_box(run).isEmpty(); }, 60000)) << "no box opened";
    EXPECT_EQ(open_box(run), "录音文件夹不可写：" + missing);

    send_raw(teacher_says(MessageKind::On), 9022);
    EXPECT_TRUE(pump_until([] { return !sandbox_processes("ffplay").isEmpty(); }, 60000))
        << "\"on\" started no player";
    send_raw(teacher_says(MessageKind::Shutdown), 9022);
    EXPECT_TRUE(pump_until([&] { return read_file(shutdown_log).startsWith("shutdown now"); }, 60000))
        << "\"shutdown\" was not run";
    // Nobody answered it.
    EXPECT_EQ(open_box(run), "录音文件夹不可写：" + missing);
}

TEST(UnansweredBox, ATeacherWhoseRecordingsFolderCannotBeWrittenEndsTheClassRecordingWithItsNextClick)
{
    REQUIRE_SANDBOX();
    EndsLeftovers leftovers;
    QTemporaryDir dir;
    const QString folder = dir.filePath("teacher");
    const QString missing = dir.filePath("gone");
    install_student(folder, missing + "/", R"(,"iamteacher":true)");
    ControlSniffer sniffer;
    ASSERT_TRUE(sniffer.ok());
    ProgramRun run(folder);
    ASSERT_TRUE(run.start());
    QStringList recording_messages;
    const auto heard = [&](const QString& cmd) {
        for (const std::string& payload : sniffer.sent()) {
            const QString sent =
                QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object().value("cmd").toString();
            if (sent.startsWith("recorder"))
                recording_messages << sent;
        }
        return recording_messages.contains(cmd);
    };
    const auto caption = [&] {
        return QJsonDocument::fromJson(run.control("get cmdrecord text")).object().value("value").toString();
    };

    ASSERT_EQ(run.control("click cmdrecord"), R"({"ok":true,"value":true})");
    ASSERT_TRUE(pump_until([&] { return heard("recorderbegin"); }, 60000)) << "no \"recorderbegin\" went out";
    ASSERT_TRUE(pump_until([&] { return !open_box(run).isEmpty(); }, 60000)) << "no box opened";
    EXPECT_EQ(open_box(run), "录音文件夹不可写：" + missing);
    EXPECT_EQ(caption(), "录音中...");
    // The teacher reads the box, then clicks again.
    run.control("accept");
    ASSERT_TRUE(pump_until([&] { return open_box(run).isEmpty(); }, 60000));
    ASSERT_EQ(run.control("click cmdrecord"), R"({"ok":true,"value":true})");

    ASSERT_TRUE(pump_until([&] { return heard("recorderend"); }, 60000)) << "no \"recorderend\" went out";
    pump_until([&] { return caption() == "录音"; }, 60000);
    EXPECT_EQ(caption(), "录音");
    heard({});
    EXPECT_EQ(recording_messages, QStringList({"recorderbegin", "recorderbegin", "recorderbegin", "recorderend",
                                               "recorderend", "recorderend"}));
}

namespace {

// The texts of the message boxes on the program's screen.
QStringList boxes(ProgramRun& run)
{
    QStringList texts;
    for (const QJsonValue& text : QJsonDocument::fromJson(run.control("boxes")).object().value("value").toArray())
        texts << text.toString();
    return texts;
}

}  // namespace

// A lesson's recordings refused again and again at an unattended seat leave
// one box, which says the latest; "shutdown" comes in three copies and runs
// the machine's shut-down line once, with that box open.
TEST(UnansweredBox, RefusedRecordingsLeaveOneBoxAndOneShutdownRunsOnce)
{
    REQUIRE_SANDBOX();
    StudentWithoutRecordingsFolder student;
    ASSERT_TRUE(student.start());
    ProgramRun& run = student.run;
    const QString& missing = student.missing;
    const QString& shutdown_log = student.shutdown_log;

    for (int lesson = 0; lesson < 6; ++lesson) {
        send_raw(teacher_says(MessageKind::RecorderBegin), 9022);
        send_raw(teacher_says(MessageKind::RecorderEnd), 9022);
        const QByteArray ended = QString("录音停止指令...").toUtf8();
        ASSERT_TRUE(pump_until([&] { return run.control("log").count(ended) == lesson + 1; }, 60000));
    }
    EXPECT_EQ(boxes(run), QStringList({"录音文件夹不可写：" + missing}));

    // The copies as a busy network delivers them: the later ones after the
    // machine's own "offline" (sent as its line runs) has come back to it.
    send_raw(teacher_says(MessageKind::Shutdown), 9022);
    ASSERT_TRUE(pump_until([&] { return read_file(shutdown_log).startsWith("shutdown now"); }, 60000))
        << "\"shutdown\" was not run";
    ASSERT_TRUE(pump_until([&] { return run.control("log").contains(QString("下线, ip:").toUtf8()); }, 60000))
        << "the machine did not hear its own \"offline\"";
    send_raw(teacher_says(MessageKind::Shutdown), 9022);
    send_raw(teacher_says(MessageKind::Shutdown), 9022);
    const QByteArray once = "shutdown under way: the shut-down line has run already";
    pump_until([&] { return run.control("log").contains(once); }, 60000);
    EXPECT_EQ(read_file(shutdown_log), "shutdown now\n");
    EXPECT_EQ(boxes(run).size(), 1);
}
