// Remote shut-down from the teacher's window, and what a receiving machine does.
#include "core/messages.h"
#include "core/shutdown_line.h"
#include "recording_support.h"
#include "settings_shutdown_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each "sent" message box begins with this text; the single-seat box adds the target's name after
// it, as the one-seat cases expect.
const QString sent_text = QStringLiteral("远程关机命令已经发送, 稍候连接的电脑将会自动关机。");

// The ways a confirmation can be answered; the tests expect only Ok to send anything.
enum class Answer { Ok, Cancel, Esc, Close };

// Answers the next confirmation and closes any message box that follows.
// Returns the confirmation's text (filled in when it shows).
std::shared_ptr<QString> answer_confirmation(Tfrmmain& w, Answer answer, std::shared_ptr<QStringList> boxes)
{
    // Shared, so the text written inside the modal callback outlives this function and the test
    // reads it after the click returns.
    auto question = std::make_shared<QString>();
    // The message-box poll is armed only once the confirmation shows; the confirmation is not a
    // QMessageBox, so the poll skips it and waits for the box that follows, giving up after its
    // turns if none appears.
    when_modal<Tfrmconfirm>(&w, [answer, boxes, question, &w](Tfrmconfirm* d) {
        *question = d->lblinfo->text();
        close_next_message_box(&w, boxes);
        switch (answer) {
        case Answer::Ok: d->Button1->click(); break;
        case Answer::Cancel: d->Button2->click(); break;
        case Answer::Close: d->close(); break;
        // Escape is sent as a key press to the dialog, which rejects it as in the dialog's own
        // test.
        case Answer::Esc: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(d, &esc);
            break;
        }
        }
    });
    return question;
}

QByteArray shutdown_message(const Tfrmmain& w)
{
    // The expected wire bytes, built from the window's own guid and class name with an empty third
    // field; the payload comparisons therefore require an exact match.
    return QByteArray::fromStdString(
        build_message(MessageKind::Shutdown, Sender{w.myguid.toStdString(), w.classname.toStdString(), ""}));
}

// A teacher machine of class 三班; students compare a message's class name with their own, as the
// other-class case shows.
const QByteArray teacher_config = R"({"classname":"三班","myname":"老师","iamteacher":true,"totalnumber":4})";

// Sets seat addresses and names directly; the address list may be shorter than the names, as the
// no-address test uses. The online list is padded with "0" until it is as long as the names, and
// existing extra entries are kept.
void seat_students(Tfrmmain& w, std::vector<std::string> ips, std::vector<std::string> names)
{
    w.seats.lbip = std::move(ips);
    w.seats.lbstname = std::move(names);
    while (w.seats.lbonline.size() < w.seats.lbstname.size())
        w.seats.lbonline.push_back("0");
    // Called after the lists change so the window works from the new seats.
    w.mirror_seat_lists();
}

}  // namespace

// The broadcast button, once confirmed, should send three identical datagrams with an empty host
// to port 9022, then show one message box.
TEST(Shutdown, AllStudentsGetOneBroadcastInThreeCopies)
{
    WindowsFixture f;
    f.write_config(teacher_config);
    Tfrmmain& w = f.make_all();
    // Cleared after make_all so that anything sent while the window starts up does not count.
    f.sent().clear();
    auto boxes = std::make_shared<QStringList>();
    auto question = answer_confirmation(w, Answer::Ok, boxes);
    w.cmdshutdownClick(w.cmdshutdown);
    EXPECT_EQ(*question, QStringLiteral("要给所有学生机关机操作吗？"));
    // ASSERT stops the test before the loop when the count is wrong.
    ASSERT_EQ(f.sent().size(), 3);
    for (const SentDatagram& d : f.sent()) {
        // An empty host is how a broadcast shows here; the single-seat test sees the seat's own
        // address instead.
        EXPECT_EQ(d.host, QString());
        EXPECT_EQ(d.port, 9022);
        EXPECT_EQ(d.payload, shutdown_message(w));
    }
    EXPECT_EQ(*boxes, QStringList{sent_text});
}

// For each answer other than Ok, and for both the broadcast button and the one-seat menu, nothing
// may be sent, no box shown and the button caption kept.
TEST(Shutdown, NoAnswerButOkSendsOrShowsAnything)
{
    for (Answer a : {Answer::Cancel, Answer::Esc, Answer::Close}) {
        for (bool one_seat : {false, true}) {
            // The trace label is the answer index times ten plus the seat flag, so Esc (2) through
            // the menu reads 21.
            SCOPED_TRACE(int(a) * 10 + one_seat);
            WindowsFixture f;
            f.write_config(teacher_config);
            Tfrmmain& w = f.make_all();
            seat_students(w, {"10.0.0.5"}, {"甲"});
            // Tag 0 picks seat 0, the only seated student, so the menu path has a valid target and
            // only the answer holds it back.
            set_tag(w.Menushutdown, 0);
            f.sent().clear();
            // The caption is kept to show that a refused confirmation leaves the button alone,
            // unlike the non-teacher case below.
            const QString caption = w.cmdshutdown->text();
            auto boxes = std::make_shared<QStringList>();
            answer_confirmation(w, a, boxes);
            if (one_seat)
                w.MenushutdownClick(w.Menushutdown);
            else
                w.cmdshutdownClick(w.cmdshutdown);
            EXPECT_TRUE(f.sent().isEmpty());
            EXPECT_TRUE(boxes->isEmpty());
            EXPECT_EQ(w.cmdshutdown->text(), caption);
        }
    }
}

// A window that is no longer the teacher should only change the button's caption: nothing is sent
// and no box appears.
TEST(Shutdown, AMachineNoLongerTeacherOnlyMarksTheButton)
{
    WindowsFixture f;
    f.write_config(teacher_config);
    Tfrmmain& w = f.make_all();
    w.idteacher = false;   // as after settings confirmed without a document
    f.sent().clear();
    auto boxes = std::make_shared<QStringList>();
    answer_confirmation(w, Answer::Ok, boxes);
    w.cmdshutdownClick(w.cmdshutdown);
    EXPECT_EQ(w.cmdshutdown->text(), QStringLiteral("暂不可用"));
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_TRUE(boxes->isEmpty());
}

// Tag 1 picks the second seat; the question and the box name that seat, and all three copies go to
// its address 10.0.0.6. With an empty name the texts keep their separator with nothing after it.
TEST(Shutdown, OneSeatGetsThreeCopiesAtItsAddressOnly)
{
    struct Case { std::string name; QString question; QString box; };
    const Case cases[] = {
        {"乙", QStringLiteral("准备要给学生机关机：乙,继续吗？"), sent_text + QStringLiteral("目标机器：乙")},
        {"", QStringLiteral("准备要给学生机关机：,继续吗？"), sent_text + QStringLiteral("目标机器：")},
    };
    for (const Case& c : cases) {
        WindowsFixture f;
        f.write_config(teacher_config);
        Tfrmmain& w = f.make_all();
        // The name under test sits between two others, so a neighbour's address or name would show
        // up as a mismatch.
        seat_students(w, {"10.0.0.5", "10.0.0.6", "10.0.0.7"}, {"甲", c.name, "丙"});
        set_tag(w.Menushutdown, 1);
        f.sent().clear();
        auto boxes = std::make_shared<QStringList>();
        auto question = answer_confirmation(w, Answer::Ok, boxes);
        w.MenushutdownClick(w.Menushutdown);
        EXPECT_EQ(*question, c.question);
        ASSERT_EQ(f.sent().size(), 3);
        for (const SentDatagram& d : f.sent()) {
            EXPECT_EQ(d.host, QStringLiteral("10.0.0.6"));
            EXPECT_EQ(d.payload, shutdown_message(w));
        }
        EXPECT_EQ(*boxes, QStringList{c.box});
    }
}

// The seat at tag 1 has a name but no usable address, either an empty string or no entry at all;
// nothing is sent and one box appears that is not the sent text, contains 没有发送 and ends with the
// seat's name.
TEST(Shutdown, ASeatWithoutAnAddressSendsNothingAndSaysSo)
{
    struct Case { std::vector<std::string> ips; };
    // Seat 1 has a name, and either an empty address or none at all.
    for (const Case& c : {Case{{"10.0.0.5", ""}}, Case{{"10.0.0.5"}}}) {
        WindowsFixture f;
        f.write_config(teacher_config);
        Tfrmmain& w = f.make_all();
        // seat_students pads only the online list, so in the second case there is one address for
        // two names.
        seat_students(w, c.ips, {"甲", "乙"});
        set_tag(w.Menushutdown, 1);
        f.sent().clear();
        auto boxes = std::make_shared<QStringList>();
        answer_confirmation(w, Answer::Ok, boxes);
        w.MenushutdownClick(w.Menushutdown);
        EXPECT_TRUE(f.sent().isEmpty());
        ASSERT_EQ(boxes->size(), 1);
        EXPECT_FALSE(boxes->first().startsWith(sent_text));
        EXPECT_TRUE(boxes->first().contains(QStringLiteral("没有发送")));
        EXPECT_TRUE(boxes->first().endsWith(QStringLiteral("乙")));
    }
}

namespace {

// Notes how many datagrams had gone out when each command line ran.
class OrderedProcesses : public RecordingProcesses {
public:
    // Pointed at the window's datagram list by student_window; while it is unset, each run records
    // -1.
    std::shared_ptr<QList<SentDatagram>> sent;
    std::vector<qsizetype> sent_before_run;
    // The count is taken before delegating, so each entry tells how many datagrams had gone out
    // when that line started; the ordering checks below rest on this.
    void run(const std::string& line, ProgRole role) override
    {
        sent_before_run.push_back(sent ? sent->size() : -1);
        RecordingProcesses::run(line, role);
    }
};

// A student of class "三班" whose command lines go to `processes`.
Tfrmmain& student_window(WindowsFixture& f, const std::shared_ptr<OrderedProcesses>& processes)
{
    // A configuration without iamteacher: the window is a student of class 三班.
    f.write_config(R"({"classname":"三班","myname":"学生1"})");
    // The context takes the recorder, and the recorder's `sent` is set to the context's datagram
    // list, so both counts see the same datagrams.
    return f.make_all([&](MainContext& ctx) {
        ctx.processes = processes;
        processes->sent = ctx.sent;
    });
}

}  // namespace

// A shutdown from another machine of the same class should make the student send three "offline"
// copies and then run the shutdown line once; a message from another class, or its own guid echoed
// back, is ignored.
TEST(Shutdown, ReceiverAnnouncesOfflineThenRunsTheShutdownLine)
{
    struct Case { const char* from; bool acts; };
    const Case cases[] = {{"other machine, same class", true}, {"other class", false}, {"own echo", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        WindowsFixture f;
        auto processes = std::make_shared<OrderedProcesses>();
        Tfrmmain& w = student_window(f, processes);
        f.sent().clear();
        processes->calls.clear();
        processes->sent_before_run.clear();
        // The own-echo case reuses the window's guid, so the message looks like one this machine
        // sent itself.
        const std::string from_guid =
            std::string(c.from) == "own echo" ? w.myguid.toStdString() : "{00000000-0000-0000-0000-0000000000AB}";
        const std::string classname = std::string(c.from) == "other class" ? "四班" : "三班";
        const QByteArray message =
            QByteArray::fromStdString(build_message(MessageKind::Shutdown, Sender{from_guid, classname, ""}));
        // The sender address is the same in every case, so only the guid and class in the payload
        // tell the cases apart.
        w.IdUDPServer1UDPRead(message, QStringLiteral("10.0.0.1"));
        if (!c.acts) {
            EXPECT_TRUE(f.sent().isEmpty());
            EXPECT_TRUE(processes->calls.empty());
            continue;
        }
        ASSERT_EQ(f.sent().size(), 3);
        // Only the first of the three copies is checked for the offline command.
        EXPECT_TRUE(f.sent().first().payload.contains("\"cmd\":\"offline\""));
        ASSERT_EQ(processes->calls.size(), 1u);
        EXPECT_EQ(processes->calls[0].op, "run");
        EXPECT_EQ(processes->calls[0].arg, shutdown_command_line(this_build));
        // {3}: all three offline copies went out before the shutdown line ran.
        EXPECT_EQ(processes->sent_before_run, std::vector<qsizetype>{3});
    }
}

// A recording under way is stopped first; the shutdown then waits, handling events, while
// conversions run, and only afterwards announces "offline" and runs its line.
TEST(Shutdown, AReceiverEndsItsRecordingAndWaitsForEveryConversionBeforeShuttingDown)
{
    WindowsFixture f;
    auto processes = std::make_shared<OrderedProcesses>();
    Tfrmmain& w = student_window(f, processes);
    auto mic = give_microphone(w);
    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording());
    f.sent().clear();
    processes->calls.clear();
    processes->sent_before_run.clear();
    // The conversion takes a while; the window handles events meanwhile.
    processes->conversions_running_left = 3;
    bool handled_events = false;
    // This timer can fire only if the window turns the event loop while the read is still inside
    // it, so the flag is true only when the wait handled events with conversions still pending.
    QTimer::singleShot(0, &w, [&] { handled_events = processes->conversions_running_left > 0; });

    w.IdUDPServer1UDPRead(QByteArray::fromStdString(build_message(
                              MessageKind::Shutdown, Sender{"{00000000-0000-0000-0000-0000000000AB}", "三班", ""})),
                          QStringLiteral("10.0.0.1"));

    EXPECT_FALSE(w.isRecording());
    EXPECT_EQ(mic->calls.last(), "stop");
    EXPECT_TRUE(handled_events);
    EXPECT_EQ(processes->conversions_running_left, 0);
    EXPECT_TRUE(logged(w, "shutdown: waiting for the recording's conversion to end"));
    std::vector<std::string> runs;
    for (const ProcessCall& c : processes->calls)
        if (c.op == "run")
            runs.push_back(c.role == ProgRole::Converter ? "conversion" : c.arg);
    EXPECT_EQ(runs, std::vector<std::string>({"conversion", shutdown_command_line(this_build)}));
    ASSERT_EQ(processes->sent_before_run.size(), 2u);
    // 0 for the conversion: nothing had been sent when it started; 3 for the shutdown line: the
    // offline copies came just before it.
    EXPECT_EQ(processes->sent_before_run, std::vector<qsizetype>({0, 3}));   // "offline" only at the end
}

namespace {

// Conversions that go on until the test ends them.
class ConvertingProcesses : public OrderedProcesses {
public:
    bool converting = false;
    // Counting the looks lets a test tell that a wait went on past a given moment.
    int asked = 0;   // how often conversions_running() was asked
    bool conversions_running() override
    {
        ++asked;
        return converting;
    }
};

// Runs `then` once the shut-down's wait has looked at the conversions again
// after `asked` looks: the wait has gone on.
void when_the_wait_goes_on(Tfrmmain& w, ConvertingProcesses& p, int asked, std::function<void()> then)
{
    // Polls once per event-loop turn until the wait has looked at the conversions more often than
    // `asked`; it has no turn limit, so it keeps polling until that happens.
    QTimer::singleShot(0, &w, [&w, &p, asked, then] {
        if (p.asked > asked)
            then();
        else
            when_the_wait_goes_on(w, p, asked, then);
    });
}

// A teacher guid distinct from the student's own, so messages built with it are not taken for the
// student's echo.
const std::string teacher_guid = "{00000000-0000-0000-0000-0000000000AB}";

QByteArray teacher_says(MessageKind kind, const std::string& guid = teacher_guid)
{
    // A message from the teacher of class 三班; passing another guid gives a distinct sender for the
    // second-shutdown test.
    return QByteArray::fromStdString(build_message(kind, Sender{guid, "三班", "老师"}));
}

std::vector<std::string> shutdown_runs(const OrderedProcesses& p)
{
    // Only runs of the shutdown line count; conversions and other runs are skipped.
    std::vector<std::string> runs;
    for (const ProcessCall& c : p.calls)
        if (c.op == "run" && c.arg == shutdown_command_line(this_build))
            runs.push_back(c.arg);
    return runs;
}

bool started_something(const OrderedProcesses& p)
{
    // True once an encoder, player or recorder has been run; conversions and the shutdown line do
    // not count.
    for (const ProcessCall& c : p.calls)
        if (c.op == "run" && (c.role == ProgRole::Encoder || c.role == ProgRole::Player || c.role == ProgRole::Recorder))
            return true;
    return false;
}

}  // namespace

// Closing the window while the shutdown waits hides it but does not stop the shutdown: the line
// runs once, only after the conversion ends, with "offline" sent once as three copies.
TEST(Shutdown, ClosingTheWindowWhileTheShutdownWaitsForAConversionDoesNotCancelIt)
{
    struct Case {
        const char* way;
        std::function<void(Tfrmmain&)> close;
    };
    const Case cases[] = {
        {"the close box", [](Tfrmmain& w) { w.close(); }},
        // A logout, a kill or a closed terminal takes the exit button's way.
        {"the exit button", [](Tfrmmain& w) { w.cmdexit->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        WindowsFixture f;
        auto processes = std::make_shared<ConvertingProcesses>();
        Tfrmmain& w = student_window(f, processes);
        w.show();
        f.sent().clear();
        processes->calls.clear();
        processes->sent_before_run.clear();
        processes->converting = true;

        bool hidden_while_waiting = false;
        // Starts true so that, if the wait callback never runs, the check below fails.
        bool ran_before_the_conversion_ended = true;
        // The timer fires inside the read's wait; the window is closed there, and the follow-up
        // runs once the wait has looked at the conversions again, records the state and then ends
        // the conversion so the wait can finish.
        QTimer::singleShot(0, &w, [&] {
            c.close(w);
            // `asked` is read after the close, so `then` runs only once the wait has gone on past
            // the close.
            when_the_wait_goes_on(w, *processes, processes->asked, [&] {
                hidden_while_waiting = !w.isVisible();
                ran_before_the_conversion_ended = !shutdown_runs(*processes).empty();
                processes->converting = false;
            });
        });
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));

        EXPECT_TRUE(w.closing());
        EXPECT_TRUE(hidden_while_waiting);
        EXPECT_FALSE(ran_before_the_conversion_ended);
        // Exactly one shutdown line, although both the close and the read were under way.
        EXPECT_EQ(shutdown_runs(*processes), std::vector<std::string>{shutdown_command_line(this_build)});
        // "offline" went out once, as the window closed, before the line ran.
        EXPECT_EQ(sent_with_cmd(f.sent(), "offline"), 3);
        ASSERT_FALSE(processes->sent_before_run.empty());
        // The last run, the shutdown line, saw all three offline copies already sent.
        EXPECT_EQ(processes->sent_before_run.back(), 3);
    }
}

// Each kind of start, from a button or from a teacher's message, is refused both while the
// shutdown waits and after its line has run, and the log names what was refused.
TEST(Shutdown, NothingStartsOnceAShutdownIsUnderWay)
{
    struct Case {
        const char* what;
        std::function<void(Tfrmmain&)> act;
        const char* refused;   // the log line
    };
    const Case cases[] = {
        {"a click on the record button", [](Tfrmmain& w) { w.cmdrecord->click(); }, "no recording started"},
        {"a click on the demonstration button", [](Tfrmmain& w) { w.cmdencoder->click(); }, "no demonstration started"},
        {"a click on the watch button", [](Tfrmmain& w) { w.cmdplay->click(); }, "no player started"},
        {"\"recorderbegin\"",
         [](Tfrmmain& w) { w.IdUDPServer1UDPRead(teacher_says(MessageKind::RecorderBegin), "10.0.0.1"); },
         "no recording started"},
        {"\"on\"", [](Tfrmmain& w) { w.IdUDPServer1UDPRead(teacher_says(MessageKind::On), "10.0.0.1"); },
         "no player started"},
        {"\"onbroading\"",
         [](Tfrmmain& w) { w.IdUDPServer1UDPRead(teacher_says(MessageKind::OnBroading), "10.0.0.1"); },
         "no player started"},
    };
    for (const Case& c : cases) {
        // While the shut-down waits for a conversion, and held back until its line has run.
        for (bool during_the_wait : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (during_the_wait ? " during the wait" : " after the line"));
            WindowsFixture f;
            auto processes = std::make_shared<ConvertingProcesses>();
            Tfrmmain& w = student_window(f, processes);
            w.idteacher = true;   // a teacher's click would also ask the class
            auto mic = give_microphone(w);
            const QStringList captions = {w.cmdrecord->text(), w.cmdencoder->text(), w.cmdplay->text()};
            f.sent().clear();
            processes->calls.clear();

            // During the wait the conversion keeps the read waiting while the timer acts inside it
            // and then lets the wait end; afterwards nothing is converting, so the read returns
            // having run the line and the action comes later.
            processes->converting = during_the_wait;
            if (during_the_wait)
                QTimer::singleShot(0, &w, [&] {
                    c.act(w);
                    processes->converting = false;
                });
            w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));
            if (!during_the_wait)
                c.act(w);

            EXPECT_EQ(shutdown_runs(*processes).size(), 1u);
            EXPECT_FALSE(started_something(*processes));
            EXPECT_EQ(mic->made, 0);
            EXPECT_FALSE(w.isRecording());
            EXPECT_FALSE(w.isMp4Recording);
            EXPECT_FALSE(w.isplaying);
            // The three button captions must not change, showing that no start had begun.
            EXPECT_EQ(QStringList({w.cmdrecord->text(), w.cmdencoder->text(), w.cmdplay->text()}), captions);
            // A teacher's click would tell the class with "recorderbegin" or "on"; neither may go
            // out.
            EXPECT_EQ(sent_with_cmd(f.sent(), "recorderbegin"), 0);
            EXPECT_EQ(sent_with_cmd(f.sent(), "on"), 0);
            EXPECT_TRUE(logged(w, QStringLiteral("shutdown under way: ") + c.refused));
        }
    }
}

// The shutdown arrives while a start is itself waiting; once the wait ends, the start must not go
// on.
TEST(Shutdown, AStartThatWaitsWhenTheShutdownArrivesStartsNothing)
{
    struct Case {
        const char* what;
        std::function<void(Tfrmmain&, ConvertingProcesses&)> prepare;
        // Pointer to member, so each case names the button it clicks.
        QToolButton* Tfrmmain::*button;
    };
    // (A recording's start waits for nothing: not even a conversion of the
    // recording before, which reads its own kept copy.)
    const Case cases[] = {
        // Watching waits a moment before the player starts.
        {"watching", [](Tfrmmain&, ConvertingProcesses&) {}, &Tfrmmain::cmdplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowsFixture f;
        auto processes = std::make_shared<ConvertingProcesses>();
        Tfrmmain& w = student_window(f, processes);
        w.idteacher = true;
        auto mic = give_microphone(w);
        c.prepare(w, *processes);
        const QString caption = (w.*c.button)->text();
        f.sent().clear();
        processes->calls.clear();

        bool arrived_inside_the_start = false;
        // The timer fires during the click's own wait, before the player has started; the flag
        // records that, and the shutdown is delivered from there.
        QTimer::singleShot(0, &w, [&] {
            arrived_inside_the_start = !started_something(*processes);
            w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));
        });
        (w.*c.button)->click();

        EXPECT_TRUE(arrived_inside_the_start);
        EXPECT_EQ(shutdown_runs(*processes).size(), 1u);
        EXPECT_FALSE(started_something(*processes));
        EXPECT_EQ(mic->made, 0);
        EXPECT_FALSE(w.isRecording());
        EXPECT_FALSE(w.isplaying);
        EXPECT_EQ((w.*c.button)->text(), caption);
        // The clicked button and the demonstration button stay enabled after the start is
        // abandoned.
        EXPECT_TRUE((w.*c.button)->isEnabled());
        EXPECT_TRUE(w.cmdencoder->isEnabled());
        EXPECT_EQ(sent_with_cmd(f.sent(), "recorderbegin"), 0);
    }
}

// A second shutdown runs no second line, whether it arrives during the first one's wait or after
// its line has run.
TEST(Shutdown, ASecondShutdownRunsNoSecondLine)
{
    WindowsFixture f;
    auto processes = std::make_shared<ConvertingProcesses>();
    Tfrmmain& w = student_window(f, processes);
    processes->calls.clear();
    // The first shutdown's wait keeps looking while this is true; the timer clears it just before
    // sending the second message.
    processes->converting = true;

    // One comes in while the first waits for a conversion: that one is not acted on twice.
    std::vector<std::string> runs_when_the_second_came;
    QTimer::singleShot(0, &w, [&] {
        // The first is still in its wait; were the second acted on, its own
        // wait would find nothing left to wait for and run the line at once.
        processes->converting = false;
        // The second message comes from another guid and address, so only its kind matches the
        // first.
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown, "{00000000-0000-0000-0000-0000000000CD}"),
                              QStringLiteral("10.0.0.2"));
        runs_when_the_second_came = shutdown_runs(*processes);
    });
    w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));
    // Empty: the shutdown line had not run when the second message was handled.
    EXPECT_TRUE(runs_when_the_second_came.empty());
    EXPECT_EQ(shutdown_runs(*processes).size(), 1u);

    // Nor one that comes after the line has run: the machine is powering off.
    w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown, "{00000000-0000-0000-0000-0000000000EF}"),
                          QStringLiteral("10.0.0.3"));
    // Still one run, and the log gives the reason below.
    EXPECT_EQ(shutdown_runs(*processes).size(), 1u);
    EXPECT_TRUE(logged(w, "shutdown under way: the shut-down line has run already"));
}

namespace {

// A shut-down line that the system refuses (not allowed, not found).
class RefusingProcesses : public OrderedProcesses {
public:
    bool refuse = false;
    // Records the line through run, then reports failure when `refuse` is set.
    bool run_to_end(const std::string& line, ProgRole role) override
    {
        run(line, role);
        return !refuse;
    }
};

}  // namespace

TEST(Shutdown, AMachineWhoseShutdownLineFailedStaysUsableOneThatRanItStartsNothing)
{
    struct Case { bool refused; bool player_starts; };
    // Taken by value; each case holds two bools.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.refused ? "line refused" : "line ran");
        WindowsFixture f;
        auto processes = std::make_shared<RefusingProcesses>();
        processes->refuse = c.refused;
        Tfrmmain& w = student_window(f, processes);
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));
        ASSERT_EQ(shutdown_runs(*processes).size(), 1u);
        // logged gives a bool, so the failure line must appear exactly when the line was refused.
        EXPECT_EQ(logged(w, "shutdown: the shut-down line failed; the machine stays on"), c.refused);

        processes->calls.clear();
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::On), QStringLiteral("10.0.0.1"));
        // After a refused line the "on" message starts the player again; after a line that ran,
        // nothing starts.
        EXPECT_EQ(started_something(*processes), c.player_starts);
        // The teacher's next "shutdown" tries again only where the line failed.
        processes->calls.clear();
        w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));
        // The next shutdown runs the line again only on the machine whose line failed.
        EXPECT_EQ(shutdown_runs(*processes).size(), c.refused ? 1u : 0u);
    }
}

// A running demonstration is stopped and "off" sent to the class before the shutdown announces
// "offline" and runs its line.
TEST(Shutdown, ADemonstrationIsStoppedAndTheClassToldBeforeTheShutdownLine)
{
    WindowsFixture f;
    auto processes = std::make_shared<OrderedProcesses>();
    Tfrmmain& w = student_window(f, processes);
    // The sender passed is cmdencoder, and the next check expects a demonstration (isMp4Recording)
    // to be running.
    w.cmdplayClick(w.cmdencoder);
    ASSERT_TRUE(w.isMp4Recording);
    f.sent().clear();
    processes->calls.clear();
    processes->sent_before_run.clear();

    w.IdUDPServer1UDPRead(teacher_says(MessageKind::Shutdown), QStringLiteral("10.0.0.1"));

    EXPECT_FALSE(w.isMp4Recording);
    std::vector<ProcessCall> calls;
    for (const ProcessCall& c : processes->calls)
        if (c.op == "stop" || c.op == "run")
            calls.push_back(c);
    // Only stop and run calls are kept, so calls of other kinds do not affect the order checked.
    ASSERT_EQ(calls.size(), 2u);
    // The first is the encoder's stop, recorded under the name "ffmpeg".
    EXPECT_EQ(calls[0], (ProcessCall{"stop", "ffmpeg", ProgRole::Encoder}));
    EXPECT_EQ(calls[1].arg, shutdown_command_line(this_build));
    // "off", then "offline", each three copies, before the line ran.
    ASSERT_EQ(f.sent().size(), 6);
    // Indices 0 and 3 are the first copy of each group of three.
    EXPECT_TRUE(f.sent()[0].payload.contains("\"cmd\":\"off\""));
    EXPECT_TRUE(f.sent()[3].payload.contains("\"cmd\":\"offline\""));
    // {6}: both groups of copies went out before the shutdown line ran.
    EXPECT_EQ(processes->sent_before_run, std::vector<qsizetype>{6});
}
