// The two stream buttons on a real main window (offscreen, no sockets, no
// programs run): the four paths of the shared click handler with their
// messages, commands, log lines, captions and enabled states.
#include "core/command_lines.h"
#include "core/messages.h"
#include "receiver_window.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Fixed clock for every window in this file. The mp4 names follow from it, e.g.
// 2024-06-30_14-05-09.mp4.
const QDateTime click_time(QDate(2024, 6, 30), QTime(14, 5, 9));

// Builds a real main window with the clock fixed, class "c1" and name "s1". It then forgets
// everything recorded so far, so each check sees only what its own step caused.
struct Demo : ::testing::Test {
    MainWindowFixture f;
    Tfrmmain* w = nullptr;
    // Index of the first log line that belongs to the current step. new_log returns the lines from
    // here on.
    qsizetype log_start = 0;

    void SetUp() override { make({}); }

    // Can be called again to rebuild the window, e.g. after f.processes was swapped. `adjust` runs
    // after the clock is set, so it may replace it.
    void make(std::function<void(MainContext&)> adjust)
    {
        w = &f.make([&](MainContext& c) {
            c.now = [] { return click_time; };
            if (adjust)
                adjust(c);
        });
        w->classname = "c1";
        w->myname = "s1";
        // Called after the names are set, so nothing done while building the window counts.
        forget();
    }
    // What happened before this point is no concern of the test.
    void forget()
    {
        f.processes->calls.clear();
        f.sent().clear();
        // Counts log lines, e.g. three lines before a click make new_log start at index 3.
        log_start = all_log().size();
    }
    QStringList all_log() const { return w->Memodebug->toPlainText().split('\n'); }
    QStringList new_log() const { return all_log().mid(log_start); }
    // Prefixes the window's own date-time text, so stamped lines match whatever format the window
    // writes.
    QString stamped(const QString& line) const { return w->date_time_text() + line; }

    // Every datagram must be a broadcast (empty host) to port 9022. The payloads come back in the
    // order they were sent.
    QList<QByteArray> sent_payloads()
    {
        QList<QByteArray> out;
        for (const auto& d : f.sent()) {
            EXPECT_TRUE(d.host.isEmpty());
            EXPECT_EQ(d.port, 9022);
            out << d.payload;
        }
        return out;
    }
    // The exact bytes this window would send for `kind`, built from its own guid, class and name.
    QByteArray message(MessageKind kind) const
    {
        return QByteArray::fromStdString(build_message(
            kind, Sender{w->myguid.toStdString(), w->classname.toStdString(), w->myname.toStdString()}));
    }
    // A message of this kind from another machine of the class, as it arrives.
    void receive(MessageKind kind)
    {
        // Feeds the UDP read handler a message under this window's class from other_guid_a, as if
        // it came from 10.213.7.42.
        w->IdUDPServer1UDPRead(ReceiverWindow::message(kind, other_guid_a, w->classname), "10.213.7.42");
    }
    // Truncates the file, so a loop that rewrites it never leaves bytes of an earlier, longer
    // content. On failure the ASSERT returns from this function only.
    static void write_file(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QString screen_size() const
    {
        const QSize s = QGuiApplication::primaryScreen()->size();
        return QString("%1x%2").arg(s.width()).arg(s.height());
    }
    // Expected Linux encoder command for a capture size. An empty `file` means no mp4 output on
    // the line.
    QString encoder_line(const QString& size, const std::string& file = {}) const
    {
        return QString::fromStdString(encoder_command_line(Build::Linux, size.toStdString(), file));
    }
};

TEST_F(Demo, DemonstrateStartAndStop)
{
    // The log below traces the parsing of this first line: the whole line, the part from the
    // current size on, then up to the comma, then with the spaces removed, giving 1920x1080.
    write_file("screensize.txt", "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 16384 x 16384\nmore\n");
    w->cmdencoder->click();

    const QString line = encoder_line("1920x1080");
    EXPECT_EQ(w->runExe, line);
    EXPECT_EQ(f.processes->calls, (std::vector<ProcessCall>{{"run", line.toStdString(), ProgRole::Encoder}}));
    EXPECT_EQ(sent_payloads(), QList<QByteArray>(3, message(MessageKind::On)));
    EXPECT_EQ(new_log(), (QStringList{"encoding...",
                                      "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 16384 x 16384",
                                      "1920 x 1080, maximum 16384 x 16384", "1920 x 1080", "1920x1080",
                                      "用新的全屏参数：1920x1080", stamped(line)}));
    // The file's raw text is kept in Memotemp.
    EXPECT_TRUE(w->Memotemp->toPlainText().startsWith("Screen 0:"));
    EXPECT_TRUE(w->isMp4Recording);
    EXPECT_TRUE(w->Timermp3->isActive());
    EXPECT_EQ(w->cmdencoder->text(), w->encoding);
    EXPECT_TRUE(w->cmdencoder->isEnabled());
    EXPECT_FALSE(w->cmdplay->isEnabled());

    // The elapsed-time tick rewrites the caption; the flag still says "stop".
    w->cmdencoder->setText("00:00:07");
    // A non-zero tick count is set here so the stop can be seen to reset it to 0.
    set_tag(w->Timermp3, 7);
    // Disabled here so the check below shows that the stop enables it again.
    w->cmdrecord->setEnabled(false);
    forget();
    w->cmdencoder->click();

    // The stop names the program "ffmpeg" with the encoder role, not the full command line.
    EXPECT_EQ(f.processes->calls, (std::vector<ProcessCall>{{"stop", "ffmpeg", ProgRole::Encoder}}));
    EXPECT_EQ(sent_payloads(), QList<QByteArray>(3, message(MessageKind::Off)));
    EXPECT_EQ(new_log(), QStringList{"Stop encode."});
    EXPECT_FALSE(w->isMp4Recording);
    EXPECT_FALSE(w->Timermp3->isActive());
    EXPECT_EQ(tag(w->Timermp3), 0);
    EXPECT_TRUE(w->cmdrecord->isEnabled());
    EXPECT_EQ(w->cmdencoder->text(), w->encodestr);
    EXPECT_TRUE(w->cmdencoder->isEnabled());
    EXPECT_TRUE(w->cmdplay->isEnabled());
}

TEST_F(Demo, UnusableCaptureSizeFileFallsBackToTheScreen)
{
    // Three unusable files: empty, a "current" field with no width before the x, and non-text
    // bytes. Each must fall back to the primary screen's size.
    for (const QByteArray& file : {QByteArray(), QByteArray("current x1080, more"), QByteArray("\xff\xfe\0binary")}) {
        write_file("screensize.txt", file);
        forget();
        // Reset so that each click takes the start path instead of the stop path.
        w->isMp4Recording = false;
        w->cmdencoder->click();
        EXPECT_EQ(w->runExe, encoder_line(screen_size()));
        const QStringList log = new_log();
        // With a rejected file, the sixth line gives the reason and the seventh the size used
        // instead.
        ASSERT_EQ(log.size(), 8);
        EXPECT_TRUE(log[5].startsWith("新的全屏参数不合适："));
        EXPECT_EQ(log[6], "用原来的全屏参数：" + screen_size());
    }
}

TEST_F(Demo, DemonstrationRecordedToMp4)
{
    w->idrecordmp4 = true;
    w->mp4folder = f.folder() + "录屏 a/";
    ASSERT_TRUE(QDir().mkpath(w->mp4folder));
    w->cmdencoder->click();

    // The path is double-quoted because the folder name holds a space.
    const std::string file = "\"" + w->mp4folder.toStdString() + "2024-06-30_14-05-09.mp4\"";
    const QString line = encoder_line(screen_size(), file);
    EXPECT_TRUE(line.endsWith(" -f mp4 " + QString::fromStdString(file) + " &:"));
    EXPECT_EQ(w->runExe, line);
    // No capture-size file: the screen size and no capture-size lines.
    EXPECT_EQ(new_log(), (QStringList{"encoding...", "同时录屏到文件: " + QString::fromStdString(file), stamped(line)}));

    w->cmdencoder->click();
    // Stopped with idrecordmp4 still set, the idle caption announces that the next demonstration
    // records.
    EXPECT_EQ(w->cmdencoder->text(), w->encode_mp4_str);
}

TEST_F(Demo, AnMp4OfTheSameNameIsKeptAndTheDemonstrationTakesTheNextName)
{
    // The clock was set back: a recording of this very second exists.
    w->idrecordmp4 = true;
    w->mp4folder = f.folder();
    // A file already has the name the fixed clock gives, so the first start must pick another
    // name.
    const QString earlier = f.folder() + "2024-06-30_14-05-09.mp4";
    write_file(earlier, "earlier lesson");

    // Each demonstration takes the first free name, this one the second
    // within the same second as well.
    for (const char* name : {"2024-06-30_14-05-09_2.mp4", "2024-06-30_14-05-09_3.mp4"}) {
        w->cmdencoder->click();
        const QString file = "\"" + f.folder() + name + "\"";
        EXPECT_TRUE(w->runExe.endsWith(" -f mp4 " + file + " &:")) << w->runExe.toStdString();
        EXPECT_TRUE(new_log().contains("同时录屏到文件: " + file));
        // Stopping between the two runs makes the next click a fresh start, which finds _2 taken
        // as well and picks _3.
        w->cmdencoder->click();
    }
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier lesson");
}

TEST_F(Demo, RecordingFolderCannotStartAnotherCommand)
{
    w->idrecordmp4 = true;
    // The folder name holds a shell command substitution. The expected line puts the path in
    // single quotes, inside which a shell expands nothing.
    w->mp4folder = f.folder() + "$(touch hit)/";
    ASSERT_TRUE(QDir().mkpath(w->mp4folder));
    w->cmdencoder->click();
    EXPECT_TRUE(w->runExe.endsWith(" -f mp4 '" + w->mp4folder + "2024-06-30_14-05-09.mp4' &:"))
        << w->runExe.toStdString();
}

// Watching sends no datagram, neither when it starts nor when it stops.
TEST_F(Demo, WatchStartAndStop)
{
    w->cmdplay->click();

    const QString line = QString::fromStdString(player_command_line(Build::Linux));
    EXPECT_EQ(w->runExe, line);
    EXPECT_EQ(f.processes->calls, (std::vector<ProcessCall>{{"run", line.toStdString(), ProgRole::Player}}));
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_EQ(new_log(), (QStringList{w->playstr, stamped(" show screen wait..."), stamped(" show screen ."),
                                      stamped(line)}));
    EXPECT_TRUE(w->isplaying);
    EXPECT_EQ(w->cmdplay->text(), w->playing);
    EXPECT_TRUE(w->cmdplay->isEnabled());
    EXPECT_FALSE(w->cmdencoder->isEnabled());

    forget();
    w->cmdplay->click();
    EXPECT_EQ(f.processes->calls, (std::vector<ProcessCall>{{"kill", "ffplay", ProgRole::Player}}));
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_EQ(new_log(), (QStringList{w->playing, stamped(" stop play....")}));
    EXPECT_FALSE(w->isplaying);
    EXPECT_EQ(w->cmdplay->text(), w->playstr);
    EXPECT_TRUE(w->cmdplay->isEnabled());
    EXPECT_TRUE(w->cmdencoder->isEnabled());
}

// The watch path is chosen from the button caption alone: isplaying plays no part in it.
TEST_F(Demo, CaptionAloneChoosesTheWatchPath)
{
    // "playing" stops even without a running player ...
    w->cmdplay->setText(w->playing);
    w->cmdplay->click();
    EXPECT_EQ(f.processes->calls, (std::vector<ProcessCall>{{"kill", "ffplay", ProgRole::Player}}));

    // ... and any other caption starts one, even while watching.
    forget();
    w->isplaying = true;
    w->cmdplay->setText("something else");
    w->cmdplay->click();
    EXPECT_EQ(f.processes->calls.size(), 1u);
    EXPECT_EQ(f.processes->calls[0].op, "run");
    // The first new log line is the caption the button had at the click.
    EXPECT_EQ(new_log().first(), "something else");
}

TEST_F(Demo, OnReceivedWhileWatchingStartsASecondPlayer)
{
    w->cmdplay->click();
    ASSERT_EQ(w->cmdplay->text(), w->playing);
    // "on" from another machine: the receiver puts the idle caption back
    // before it calls the handler, so watching starts again.
    receive(MessageKind::On);

    // Two identical run calls: a second player starts while the first is never killed.
    ASSERT_EQ(f.processes->calls.size(), 2u);
    EXPECT_EQ(f.processes->calls[0], f.processes->calls[1]);
    EXPECT_EQ(f.processes->calls[1].role, ProgRole::Player);
    EXPECT_TRUE(w->isplaying);
    EXPECT_EQ(w->cmdplay->text(), w->playing);
    EXPECT_TRUE(w->cmdplay->isEnabled());
}

// "on" while demonstrating starts a player and leaves the demonstration running.
TEST_F(Demo, OnReceivedWhileDemonstratingRunsTheWatchStart)
{
    w->cmdencoder->click();
    forget();
    receive(MessageKind::On);

    EXPECT_EQ(f.processes->calls, (std::vector<ProcessCall>{{"run", player_command_line(Build::Linux), ProgRole::Player}}));
    EXPECT_TRUE(w->isMp4Recording);
    EXPECT_TRUE(w->isplaying);
    // The demonstration can no longer be stopped from its button for now.
    EXPECT_FALSE(w->cmdencoder->isEnabled());
    EXPECT_TRUE(w->cmdplay->isEnabled());
    // A click on the disabled button does nothing, so the demonstration's flag stays set.
    w->cmdencoder->click();
    EXPECT_TRUE(w->isMp4Recording);
}

// The cases run in order on one window, so each stop follows its start. Focus is first moved to
// cmdexit, so the check shows that the path itself puts focus on the pressed button.
TEST_F(Demo, ThePressedButtonEndsFocusedAndEnabledOnEveryPath)
{
    w->show();
    settle();
    struct Case {
        const char* path;
        std::function<void()> act;
        QToolButton* pressed;
    };
    const Case cases[] = {
        {"demonstrate start", [&] { w->cmdencoder->click(); }, w->cmdencoder},
        {"demonstrate stop", [&] { w->cmdencoder->click(); }, w->cmdencoder},
        {"watch start by a click", [&] { w->cmdplay->click(); }, w->cmdplay},
        {"watch stop", [&] { w->cmdplay->click(); }, w->cmdplay},
        {"watch start by \"on\"", [&] { receive(MessageKind::On); }, w->cmdplay},
        {"watch stop", [&] { w->cmdplay->click(); }, w->cmdplay},
        {"watch start by \"onbroading\"", [&] { receive(MessageKind::OnBroading); }, w->cmdplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        w->cmdexit->setFocus();
        settle();
        ASSERT_EQ(w->focusWidget(), w->cmdexit);
        const qsizetype runs = f.processes->calls.size();
        c.act();
        settle();
        // Checks that the step really reached a path that runs or kills a program; otherwise the
        // focus check would prove nothing.
        ASSERT_GT(f.processes->calls.size(), runs);   // the path ran
        EXPECT_EQ(w->focusWidget(), c.pressed);
        EXPECT_TRUE(c.pressed->isEnabled());
    }
}

// Records the call first and then throws for the encoder and the player, so the call list still
// shows the attempt.
struct FailingStarts : RecordingProcesses {
    void run(const std::string& line, ProgRole role) override
    {
        RecordingProcesses::run(line, role);
        if (role == ProgRole::Encoder || role == ProgRole::Player)
            throw std::runtime_error("cannot start " + line.substr(0, 6));
    }
};

TEST_F(Demo, FailedStartGoesToStandardOutputAndTheHandlerGoesOn)
{
    auto failing = std::make_shared<FailingStarts>();
    f.processes = failing;
    // Rebuilt so the new window uses the failing processes.
    make({});

    ::testing::internal::CaptureStdout();
    w->cmdencoder->click();
    // The handler writes the exception's type and message to standard output. "ffmpeg" is the
    // first six characters of the line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "std::runtime_error: cannot start ffmpeg\n");
    // The run threw before the command line was logged.
    EXPECT_EQ(new_log(), QStringList{"encoding..."});   // no time-stamped command line
    EXPECT_TRUE(w->cmdencoder->isEnabled());
    // State is still set as if the start had worked, so the second click takes the stop path and
    // enables cmdplay again.
    EXPECT_TRUE(w->isMp4Recording);
    w->cmdencoder->click();
    EXPECT_TRUE(w->cmdplay->isEnabled());

    forget();
    ::testing::internal::CaptureStdout();
    w->cmdplay->click();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "std::runtime_error: cannot start ffplay\n");
    EXPECT_EQ(new_log(), (QStringList{w->playstr, stamped(" show screen wait..."), stamped(" show screen .")}));
    EXPECT_TRUE(w->cmdplay->isEnabled());
    // After the failed start the caption still reads as watching.
    EXPECT_EQ(w->cmdplay->text(), w->playing);
}

TEST_F(Demo, WaitsKeepHandlingEvents)
{
    // Zero, negative and positive waits must all handle pending events: the zero-delay single shot
    // has to run before PDelay returns.
    for (int ms : {0, -5, 30}) {
        bool ran = false;
        QTimer::singleShot(0, w, [&] { ran = true; });
        w->PDelay(ms);
        EXPECT_TRUE(ran) << ms;
    }
}

}  // namespace
