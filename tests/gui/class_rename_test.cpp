// A machine given another class name in the settings ends, under the old
// name, what it started for its old class or was doing for it, before the
// new name counts: the old class's students are not left on a frozen
// frame or recording, and the machine itself keeps nothing of the old class
// running.
#include "core/datagram.h"
#include "core/messages.h"
#include "receiver_window.h"
#include "recording_support.h"
#include "settings_shutdown_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// What went out, as (cmd, classname), picture datagrams left aside.
using Said = std::pair<std::string, std::string>;

std::vector<Said> said(const QList<SentDatagram>& sent)
{
    std::vector<Said> out;
    for (const SentDatagram& d : sent) {
        const ControlFields m = read_control_message(d.payload.toStdString());
        if (m.form == ControlFields::Form::Object)
            out.emplace_back(m.cmd, m.classname);
    }
    return out;
}

bool ran(const std::vector<ProcessCall>& calls, const char* op, ProgRole role)
{
    for (const ProcessCall& c : calls)
        if (c.op == op && c.role == role)
            return true;
    return false;
}

TEST(ClassRename, EndsUnderTheOldNameWhatRanForTheOldClass)
{
    using W = Tfrmmain;
    const auto click = [](QToolButton* W::*button) { return [button](W& w) { (w.*button)->click(); }; };
    const auto receive = [](MessageKind kind) {
        return [kind](W& w) {
            w.IdUDPServer1UDPRead(ReceiverWindow::message(kind, other_guid_a, w.classname), "10.213.7.42");
        };
    };
    struct Case {
        const char* name;
        bool teacher;
        std::function<void(W&)> before;
        std::vector<const char*> ended;   // the old class is told, in order
        bool demonstrating_after;
        bool watching_after;
        bool recording_after;
        std::vector<std::pair<const char*, ProgRole>> programs;   // what the rename stops or starts
    };
    const Case cases[] = {
        {"demonstrating", false, click(&W::cmdencoder), {"off"}, false, false, false,
         {{"stop", ProgRole::Encoder}}},
        {"the teacher demonstrating", true, click(&W::cmdencoder), {"off"}, false, false, false,
         {{"stop", ProgRole::Encoder}}},
        {"the teacher's class recording", true, click(&W::cmdrecord), {"recorderend"}, false, false, false,
         {{"run", ProgRole::Converter}}},
        {"demonstrating during the teacher's class recording", true,
         [=](W& w) {
             click(&W::cmdrecord)(w);
             click(&W::cmdencoder)(w);
         },
         {"off", "recorderend"}, false, false, false, {{"stop", ProgRole::Encoder}, {"run", ProgRole::Converter}}},
        {"a student watching", false, receive(MessageKind::On), {}, false, false, false,
         {{"kill", ProgRole::Player}}},
        {"watching by hand", true, click(&W::cmdplay), {}, false, false, false, {{"kill", ProgRole::Player}}},
        {"a student recording for its class", false, receive(MessageKind::RecorderBegin), {}, false, false, false,
         {{"run", ProgRole::Converter}}},
        // The student's own recording is not the class's: its own click ends it.
        {"a student's own recording", false, click(&W::cmdrecord), {}, false, false, true, {}},
        {"idle", true, [](W&) {}, {}, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsFixture f;
        f.write_config(c.teacher ? R"({"classname":"c1","myname":"t1","iamteacher":true})"
                                 : R"({"classname":"c1","myname":"s1"})");
        Tfrmmain& w = f.make_all();
        auto mic = give_microphone(w);
        c.before(w);
        f.sent().clear();
        f.processes->calls.clear();

        run_settings(w, true, [](Tfrmclass* d) { d->ComboEdit1->setEditText("c2"); });

        std::vector<Said> expected;
        for (const char* cmd : c.ended)
            for (int copy = 0; copy < 3; ++copy)
                expected.emplace_back(cmd, "c1");
        // Then the machine is in its new class.
        for (const char* cmd : c.teacher ? std::vector<const char*>{"iamteacher", "online"}
                                         : std::vector<const char*>{"online"})
            for (int copy = 0; copy < 3; ++copy)
                expected.emplace_back(cmd, "c2");
        EXPECT_EQ(said(f.sent()), expected);
        EXPECT_EQ(w.classname, "c2");
        EXPECT_EQ(w.isMp4Recording, c.demonstrating_after);
        EXPECT_EQ(w.isplaying, c.watching_after);
        EXPECT_EQ(w.isRecording(), c.recording_after);
        EXPECT_FALSE(w.sound.class_records);
        for (const auto& [op, role] : c.programs)
            EXPECT_TRUE(ran(f.processes->calls, op, role)) << op << " " << prog_role_name(role);
        if (c.programs.empty())
            EXPECT_TRUE(f.processes->calls.empty());
        // Both stream buttons are back as they are when nothing runs.
        if (!c.recording_after) {
            EXPECT_EQ(w.cmdplay->text(), w.playstr);
            EXPECT_TRUE(w.cmdplay->isEnabled());
            EXPECT_TRUE(w.cmdencoder->isEnabled());
            EXPECT_EQ(w.cmdrecord->text(), w.recordstr);
        }
    }
}

TEST(ClassRename, TheSameNameEndsNothing)
{
    WindowsFixture f;
    f.write_config(R"({"classname":"c1","myname":"t1","iamteacher":true})");
    Tfrmmain& w = f.make_all();
    give_microphone(w);
    w.cmdrecord->click();
    w.cmdencoder->click();
    f.sent().clear();
    f.processes->calls.clear();

    run_settings(w, true, [](Tfrmclass* d) { d->txtmyname->setText("t2"); });

    EXPECT_EQ(sent_with_cmd(f.sent(), "off"), 0);
    EXPECT_EQ(sent_with_cmd(f.sent(), "recorderend"), 0);
    EXPECT_TRUE(w.isMp4Recording);
    EXPECT_TRUE(w.isRecording());
    EXPECT_TRUE(w.sound.class_records);
    EXPECT_TRUE(f.processes->calls.empty());
}

// A teacher switched to student has no button left that ends the class
// recording it began: the class is told "recorderend" under its name, and
// the teacher's own recording ends into its mp3. Its demonstration, which
// any machine may run, goes on.
TEST(ClassRename, ATeacherThatBecomesAStudentEndsTheClassRecordingItBegan)
{
    for (const bool own_recording_started : {true, false}) {
        SCOPED_TRACE(own_recording_started ? "its own recording runs" : "its own recording could not start");
        WindowsFixture f;
        f.write_config(R"({"classname":"c1","myname":"t1","iamteacher":true})");
        Tfrmmain& w = f.make_all();
        give_microphone(w);
        if (!own_recording_started)
            w.mp4folder = f.folder() + "gone/";   // the box says so; nobody answers it
        w.cmdrecord->click();
        ASSERT_TRUE(w.sound.class_records);
        w.cmdencoder->click();
        f.sent().clear();
        f.processes->calls.clear();

        run_settings(w, true, [](Tfrmclass* d) { d->cbteacher->setChecked(false); });

        std::vector<Said> expected(3, Said{"recorderend", "c1"});
        for (int copy = 0; copy < 3; ++copy)
            expected.emplace_back("online", "c1");
        EXPECT_EQ(said(f.sent()), expected);
        EXPECT_FALSE(w.idteacher);
        EXPECT_FALSE(w.sound.class_records);
        EXPECT_FALSE(w.isRecording());
        EXPECT_EQ(ran(f.processes->calls, "run", ProgRole::Converter), own_recording_started);
        EXPECT_TRUE(w.isMp4Recording);
        EXPECT_EQ(w.cmdrecord->text(), w.recordstr);
    }
}

}  // namespace

// What the old class asks to start while the machine leaves it (the message
// handled in the pause of a stop that leaving runs) starts nothing: nobody
// of the old class could end it once the new name counts.
TEST(ClassRename, WhatTheOldClassAsksToStartWhileTheMachineLeavesItStartsNothing)
{
    struct Case {
        const char* name;
        MessageKind running;    // what the old class began before the rename
        const char* stop_line;  // logged by the stop that leaving runs, right before its pause
        MessageKind asked;      // arrives during that pause
        const char* handled;    // the receiver's line for it
    };
    const Case cases[] = {
        {"watching, then \"on\"", MessageKind::On, " stop play....", MessageKind::On, "接收广播。"},
        {"recording for the class, then \"recorderbegin\"", MessageKind::RecorderBegin, "Stop Mp3Recording.",
         MessageKind::RecorderBegin, "开始录音指令..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowsFixture f;
        f.write_config(R"({"classname":"c1","myname":"s1"})");
        Tfrmmain& w = f.make_all();
        auto mic = give_microphone(w);
        w.IdUDPServer1UDPRead(ReceiverWindow::message(c.running, other_guid_a, "c1"), "10.213.7.42");
        ASSERT_TRUE(w.isplaying || w.isRecording());
        bool asked = false;
        QObject::connect(w.Memodebug, &QPlainTextEdit::textChanged, &w, [&w, &asked, &c] {
            if (asked || !w.Memodebug->toPlainText().contains(c.stop_line))
                return;
            asked = true;
            QTimer::singleShot(0, &w, [&w, &c] {
                w.IdUDPServer1UDPRead(ReceiverWindow::message(c.asked, other_guid_b, "c1"), "10.213.7.43");
            });
        });

        run_settings(w, true, [](Tfrmclass* d) { d->ComboEdit1->setEditText("c2"); });

        ASSERT_TRUE(asked);
        ASSERT_TRUE(logged(w, c.handled, true) || logged(w, c.handled)) << "the old class's message was not handled";
        EXPECT_EQ(w.classname, "c2");
        EXPECT_FALSE(w.isplaying);
        EXPECT_FALSE(w.isRecording());
        EXPECT_FALSE(w.sound.start_after_stop);
        EXPECT_EQ(w.cmdplay->text(), w.playstr);
        EXPECT_EQ(w.cmdrecord->text(), w.recordstr);
    }
}
