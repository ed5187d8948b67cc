// Sound recording: the start and stop of both builds, the teacher's messages,
// the elapsed-time clock shared with a demonstration, and the Linux stop's wait.
#include "recording_fixture.h"
#include "core/command_lines.h"
#include "core/messages.h"
#include "core/wav_writer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>


TEST(Recording, StartWithAnInputCapturesIntoTheCaptureFileOnBothBuilds)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        auto mic = give_microphone(f.w);
        touch("recordfile.wav");

        record_begin(f.w, build, f.w.tempwavfile);

        EXPECT_FALSE(QFile::exists("recordfile.wav"));   // deleted at every start
        EXPECT_EQ(mic->calls, QStringList({"output recordfile.wav", "record"}));
        EXPECT_TRUE(f.w.isRecording());
        EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
        EXPECT_TRUE(f.w.Timermp3->isActive());
        EXPECT_TRUE(f.calls().empty());
    }
}

// The conversion of the recording before reads its own kept copy, however
// long it takes on a slow machine: the next start records at once, and
// handles no event while it starts (a class message waits for nothing).
TEST(Recording, AStartDoesNotWaitForTheConversionOfTheRecordingBefore)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        auto mic = give_microphone(f.w);
        f.w.mp4folder = f.recordings("r");
        f.processes->conversion_looks_running = 1000000;   // it runs on
        record_begin(f.w, build, f.w.tempwavfile);
        write_capture("recordfile.wav", 1.0);
        record_end(f.w, build);
        ASSERT_EQ(f.w.sound.conversions.size(), 1u);
        bool events_handled = false;
        QTimer::singleShot(0, &f.w, [&] { events_handled = true; });

        record_begin(f.w, build, f.w.tempwavfile);

        EXPECT_FALSE(events_handled);
        EXPECT_TRUE(f.w.isRecording());
        EXPECT_EQ(mic->made, 2);
        EXPECT_EQ(f.w.sound.conversions.size(), 1u);
        f.processes->conversion_looks_running = 0;
        record_end_now(f.w, build);
    }
}


// The ending at once (closing's and a shut-down's) makes the mp3 as a stop
// does on both builds; closing the window reaches it only on this binary's
// own build, so the other build's ending is called directly.
TEST(Recording, RecordingEndedAtOnceIsConvertedAsAStopDoesOnBothBuildsAndClosingEndsItSo)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        f.processes->mp3_seconds_made = 1;
        auto mic = give_microphone(f.w);
        const QString r = f.w.mp4folder = f.recordings("r");
        record_begin(f.w, build, f.w.tempwavfile);

        // Closing ends it the way of the binary's build; the other build's way is the same step.
        if (build == this_build)
            f.w.close();
        else
            record_end_now(f.w, build);

        EXPECT_FALSE(f.w.isRecording());
        EXPECT_EQ(mic->calls.last(), "stop");
        EXPECT_EQ(conversions(f.calls()),
                  std::vector<ProcessCall>({run(conversion_of(build, r + "2024-06-30_14-05-09.mp3").toStdString(),
                                                ProgRole::Converter)}));
        EXPECT_TRUE(logged(f.w, "录音结束，生成文件：" + r + "2024-06-30_14-05-09.mp3"));
        EXPECT_FALSE(f.w.Timermp3->isActive());
    }
}

TEST(Recording, ALinuxStopDuringWhichTheWindowClosesMakesOneMp3)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    record_begin(f.w, Build::Linux, f.w.tempwavfile);
    QTimer::singleShot(30, &f.w, [&] { f.w.close(); });   // inside the stop's wait

    record_end(f.w, Build::Linux);

    EXPECT_EQ(mic->calls, QStringList({"output recordfile.wav", "record", "stop"}));
    EXPECT_EQ(conversions(f.calls()).size(), 1u);
    EXPECT_EQ(conversions(f.calls()).front().role, ProgRole::Converter);
}

TEST(Recording, TwoRecordingsWithinOneSecondGetDistinctNames)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        auto mic = give_microphone(f.w);
        const QString r = f.w.mp4folder = f.recordings("r");
        for (int i = 0; i < 3; ++i) {   // the clock stands still
            record_begin(f.w, build, f.w.tempwavfile);
            record_end(f.w, build);
        }
        EXPECT_EQ(conversions(f.calls()),
                  std::vector<ProcessCall>(
                      {run(conversion_of(build, r + "2024-06-30_14-05-09.mp3").toStdString(), ProgRole::Converter),
                       run(conversion_of(build, r + "2024-06-30_14-05-09_2.mp3").toStdString(), ProgRole::Converter),
                       run(conversion_of(build, r + "2024-06-30_14-05-09_3.mp3").toStdString(), ProgRole::Converter)}));
    }
}

TEST(Recording, AStartWhileAnotherProgramRecordsIntoTheCaptureFileRecordsNothing)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        auto mic = give_microphone(f.w);
        touch("recordfile.wav");
        f.processes->writer = "process 4242";
        MessageBoxCatcher boxes;

        record_begin(f.w, build, f.w.tempwavfile);

        EXPECT_FALSE(f.w.isRecording());
        EXPECT_TRUE(QFile::exists("recordfile.wav"));
        EXPECT_EQ(mic->made, 0);
        EXPECT_TRUE(logged(f.w, "no recording: recordfile.wav is being recorded into by process 4242"));
        // The window says so, as it does for a device that cannot record.
        EXPECT_EQ(boxes.texts(), QStringList({"不能开始录音：recordfile.wav 正被另一个程序录音（process 4242）。"}));
        EXPECT_TRUE(f.calls().empty());
    }
}

TEST(Recording, StartWhileRecordingOnlyLogs)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    f.w.mp3recordbegin(f.w.tempwavfile);
    f.w.mp3recordbegin(f.w.tempwavfile);
    EXPECT_EQ(mic->made, 1);
    EXPECT_TRUE(logged(f.w, "mp3recordbegin 已经在录音了，不再录音。"));
    EXPECT_TRUE(f.w.isRecording());
}

TEST(Recording, StopWhileIdleOnlyLogsAndKeepsTheCount)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        RecordingFixture f;
        set_tag(f.w.Timermp3, 7);
        f.w.Timermp3->start();   // a demonstration's clock
        record_end(f.w, build);
        EXPECT_TRUE(logged(f.w, "不是录音状态，不必停止操作"));
        EXPECT_EQ(tag(f.w.Timermp3), 7);
        EXPECT_TRUE(f.w.Timermp3->isActive());
        EXPECT_TRUE(f.calls().empty());
    }
}

TEST(Recording, WindowsWithoutAnInputSaysSoAndStaysIdle)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w, false);
    MessageBoxCatcher boxes;
    record_begin(f.w, Build::Windows, f.w.tempwavfile);
    EXPECT_EQ(boxes.texts(), QStringList({"没有可用的麦克风。"}));
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
    EXPECT_FALSE(f.w.Timermp3->isActive());
    // The next click tries again.
    record_begin(f.w, Build::Windows, f.w.tempwavfile);
    EXPECT_EQ(mic->made, 2);
}

TEST(Recording, AFailedCaptureStartLeavesTheMachineIdleAndTheWindowNamesItsCause)
{
    // A capture file that cannot be made is not blamed on the device.
    struct Case {
        const char* name;
        bool device_fault;
        std::function<QString()> box;   // read in the test's folder
    };
    const Case cases[] = {
        {"the device", true, [] { return QString("设备不识别或不支持。busy"); }},
        {"the capture file", false,
         [] {
             return "录音文件不可写：" + QDir::toNativeSeparators(QFileInfo("recordfile.wav").absoluteFilePath()) +
                    "（Read-only file system）";
         }},
    };
    for (Build build : {Build::Windows, Build::Linux}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(build == Build::Windows ? "Windows, " : "Linux, ") + c.name);
            RecordingFixture f;
            auto mic = give_microphone(f.w);
            (c.device_fault ? mic->fail_record : mic->fail_file) = true;
            MessageBoxCatcher boxes;
            record_begin(f.w, build, f.w.tempwavfile);
            EXPECT_EQ(boxes.texts(), QStringList({c.box()}));
            EXPECT_FALSE(f.w.isRecording());
            EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
            EXPECT_FALSE(f.w.Timermp3->isActive());
        }
    }
}

TEST(Recording, WindowsStopConvertsIntoAnMp3NamedByTheStopTime)
{
    RecordingFixture f;
    f.processes->mp3_seconds_made = 1;
    f.w.mp4folder = "D:\\my media\\";
    auto mic = give_microphone(f.w);
    record_begin(f.w, Build::Windows, f.w.tempwavfile);
    set_tag(f.w.Timermp3, 42);
    f.w.cmdencoder->setEnabled(false);
    *f.clock = QDateTime(QDate(2024, 6, 30), QTime(15, 0, 1));

    record_end(f.w, Build::Windows);

    EXPECT_EQ(mic->calls.last(), "stop");
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_TRUE(f.w.cmdencoder->isEnabled());
    EXPECT_EQ(tag(f.w.Timermp3), 0);
    EXPECT_FALSE(f.w.Timermp3->isActive());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
    ASSERT_EQ(f.calls().size(), 1u);
    EXPECT_EQ(f.calls()[0], run("ffmpeg -i recordfile.wav -codec:a libmp3lame -qscale:a 3 -f mp3 "
                                "\"D:\\my media\\2024-06-30_15-00-01.mp3\"",
                                ProgRole::Converter));
    EXPECT_TRUE(logged(f.w, "Stop Mp3Recording.", true));
    EXPECT_TRUE(logged(f.w, "录音结束，生成文件：D:\\my media\\2024-06-30_15-00-01.mp3"));
}

TEST(Recording, WindowsStopThatCannotStopTheCaptureLeavesCaptionAndClock)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    record_begin(f.w, Build::Windows, f.w.tempwavfile);
    mic->fail_stop = true;
    MessageBoxCatcher boxes;
    record_end(f.w, Build::Windows);
    EXPECT_EQ(boxes.texts(), QStringList({"设备不识别或不支持。gone"}));
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
    EXPECT_TRUE(f.w.Timermp3->isActive());
    EXPECT_TRUE(f.calls().empty());
}

TEST(Recording, StopOfAnInputThatGaveUpStillEndsAndConvertsTheRecording)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        f.processes->mp3_seconds_made = 1;
        auto mic = give_microphone(f.w);
        record_begin(f.w, build, f.w.tempwavfile);
        mic->gives_up = true;
        record_end(f.w, build);
        EXPECT_EQ(mic->calls.last(), "stop");   // completes the capture file
        EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
        EXPECT_FALSE(f.w.Timermp3->isActive());
        EXPECT_TRUE(logged(f.w, "录音结束，生成文件：2024-06-30_14-05-09.mp3"));
    }
}

TEST(Recording, LinuxWithoutAnInputRunsTheRecorderNamedByTheStartTime)
{
    RecordingFixture f;
    const QString r = f.w.mp4folder = f.recordings("录音");
    give_microphone(f.w, false);
    record_begin(f.w, Build::Linux, f.w.tempwavfile);

    EXPECT_TRUE(f.w.isRecording());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
    EXPECT_TRUE(f.w.Timermp3->isActive());
    EXPECT_EQ(f.w.tempmp3file, "\"" + r + "2024-06-30_14-05-09.mp3\"");
    const std::string line = "nohup ffmpeg -f alsa -i pulse -codec:a libmp3lame -b:a 128k -f mp3 \"" +
                             r.toStdString() + "2024-06-30_14-05-09.mp3\" -y  &:";
    const std::vector<ProcessCall> expected = {{"kill", "ffmpeg", ProgRole::Recorder}, run(line, ProgRole::Recorder)};
    EXPECT_EQ(f.calls(), expected);
    EXPECT_TRUE(logged(f.w, QString::fromStdString(line), true));

    *f.clock = QDateTime(QDate(2024, 6, 30), QTime(15, 0, 0));
    f.processes->calls.clear();
    record_end(f.w, Build::Linux);
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
    EXPECT_FALSE(f.w.Timermp3->isActive());
    const std::vector<ProcessCall> stop = {{"stop", "ffmpeg", ProgRole::Recorder}};
    EXPECT_EQ(f.calls(), stop);   // the recorder is interrupted; there is nothing to convert
}

TEST(Recording, LinuxStopWithAnInputAlsoMakesTheMp3)
{
    RecordingFixture f;
    f.processes->mp3_seconds_made = 1;
    auto mic = give_microphone(f.w);
    record_begin(f.w, Build::Linux, f.w.tempwavfile);
    *f.clock = QDateTime(QDate(2024, 6, 30), QTime(14, 30, 0));
    record_end(f.w, Build::Linux);

    EXPECT_EQ(mic->calls.last(), "stop");
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
    ASSERT_EQ(f.calls().size(), 2u);
    EXPECT_EQ(f.calls()[0], (ProcessCall{"stop", "ffmpeg", ProgRole::Recorder}));
    EXPECT_EQ(f.calls()[1], run("ffmpeg -i recordfile.wav -codec:a libmp3lame -qscale:a 3 -f mp3 "
                                "\"2024-06-30_14-30-00.mp3\"",
                                ProgRole::Converter));
    EXPECT_TRUE(logged(f.w, "录音结束，生成文件：2024-06-30_14-30-00.mp3"));
}

TEST(Recording, LinuxStopFinishesEvenWhenTheCaptureCannotStop)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    record_begin(f.w, Build::Linux, f.w.tempwavfile);
    mic->fail_stop = true;
    MessageBoxCatcher boxes;
    record_end(f.w, Build::Linux);
    EXPECT_EQ(boxes.texts(), QStringList({"设备不识别或不支持。gone"}));
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
    EXPECT_FALSE(f.w.Timermp3->isActive());
    const std::vector<ProcessCall> stop = {{"stop", "ffmpeg", ProgRole::Recorder}};
    EXPECT_EQ(f.calls(), stop);
}

TEST(Recording, StopTestsTheRecordingFlagNotTheClock)
{
    // A demonstration stop switches the shared clock off in the middle of a
    // recording; the recording must still be stoppable.
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    f.w.mp3recordbegin(f.w.tempwavfile);
    f.w.Timermp3->stop();
    f.w.mp3recordend();
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(mic->calls.last(), "stop");
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
}

TEST(Recording, TicksShowTheClockOnTheActiveButton)
{
    struct Case {
        bool recording;
        bool demonstration_mp4;
        qint64 tag_before;
        const char* record_caption;    // nullptr: unchanged
        const char* encoder_caption;   // nullptr: unchanged
        bool encoder_enabled;
        bool record_enabled;
    };
    const Case cases[] = {
        {true, false, 0, "0:0:1", nullptr, false, true},
        {true, true, 3724, "1:2:5", nullptr, false, true},
        {false, false, 64, nullptr, "演示 0:1:5", true, false},
        {false, true, 0, nullptr, "录/演 0:0:1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag_before);
        RecordingFixture f;
        give_microphone(f.w);
        if (c.recording)
            f.w.mp3recordbegin(f.w.tempwavfile);
        f.w.demonstration_mp4 = c.demonstration_mp4;
        set_tag(f.w.Timermp3, c.tag_before);
        const QString record_before = f.w.cmdrecord->text();
        const QString encoder_before = f.w.cmdencoder->text();

        f.w.Timermp3Timer(f.w.Timermp3);

        EXPECT_EQ(tag(f.w.Timermp3), c.tag_before + 1);
        EXPECT_EQ(f.w.cmdrecord->text(), c.record_caption ? QString::fromUtf8(c.record_caption) : record_before);
        EXPECT_EQ(f.w.cmdencoder->text(), c.encoder_caption ? QString::fromUtf8(c.encoder_caption) : encoder_before);
        EXPECT_EQ(f.w.cmdencoder->isEnabled(), c.encoder_enabled);
        EXPECT_EQ(f.w.cmdrecord->isEnabled(), c.record_enabled);
    }
}

TEST(Recording, RecordedDemonstrationRepeatsOnbroadingEveryFifteenTicks)
{
    RecordingFixture f;
    f.w.demonstration_mp4 = true;
    std::vector<int> ticks_that_sent;
    for (int n = 1; n <= 46; ++n) {
        f.sent().clear();
        f.w.Timermp3Timer(f.w.Timermp3);
        if (sent_with_cmd(f.sent(), "onbroading") > 0)
            ticks_that_sent.push_back(n);
    }
    EXPECT_EQ(ticks_that_sent, (std::vector<int>{15, 30, 45}));
}

TEST(Recording, ARecordingSharesTheDemonstrationClock)
{
    // A student receives "recorderbegin" while demonstrating a recorded demonstration.
    RecordingFixture f;
    give_microphone(f.w);
    f.w.idrecordmp4 = true;
    set_tag(f.w.Timermp3, 20);
    f.w.Timermp3->start();
    f.w.mp3recordbegin(f.w.tempwavfile);
    EXPECT_TRUE(f.w.cmdencoder->isEnabled());   // only ticks disable it

    f.sent().clear();
    for (int n = 0; n < 10; ++n)   // ticks 21 to 30
        f.w.Timermp3Timer(f.w.Timermp3);
    EXPECT_EQ(f.w.cmdrecord->text(), "0:0:30");
    EXPECT_FALSE(f.w.cmdencoder->isEnabled());
    EXPECT_EQ(sent_with_cmd(f.sent(), "onbroading"), 0);

    f.w.mp3recordend();
    EXPECT_EQ(tag(f.w.Timermp3), 0);
    EXPECT_TRUE(f.w.cmdencoder->isEnabled());
    EXPECT_FALSE(f.w.Timermp3->isActive());
}

TEST(Recording, TeacherClickBroadcastsWhateverTheLocalResult)
{
    RecordingFixture f;
    f.w.idteacher = true;
    f.w.classname = "三年二班";
    auto mic = give_microphone(f.w);
    mic->fail_record = true;   // the local start fails
    MessageBoxCatcher boxes;

    f.sent().clear();
    f.w.cmdrecordClick(f.w.cmdrecord);
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(logged(f.w, "开始录音..."));
    const QByteArray begin = QByteArray("{\"guid\":\"") + f.w.myguid.toUtf8() +
                             "\",\"cmd\":\"recorderbegin\",\"classname\":\"三年二班\"}";
    ASSERT_EQ(f.sent().size(), 3);
    for (const SentDatagram& d : f.sent()) {
        EXPECT_EQ(d.payload, begin);
        EXPECT_TRUE(d.host.isEmpty());
    }

    f.sent().clear();
    f.w.cmdrecord->setText("0:0:3");
    f.w.cmdrecordClick(f.w.cmdrecord);   // not recording: only the stop's log line locally
    EXPECT_TRUE(logged(f.w, "不是录音状态，不必停止操作"));
    EXPECT_EQ(sent_with_cmd(f.sent(), "recorderend"), 3);
}

TEST(Recording, StudentClickSendsNothingAndLeavesTheShutdownButton)
{
    RecordingFixture f;
    give_microphone(f.w);
    const QString shutdown_caption = f.w.cmdshutdown->text();
    f.sent().clear();
    f.w.cmdrecordClick(f.w.cmdrecord);
    EXPECT_TRUE(f.w.isRecording());
    f.w.cmdrecordClick(f.w.cmdrecord);
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_EQ(f.w.cmdshutdown->text(), shutdown_caption);
}

TEST(Recording, LinuxStopWaitKeepsTicksAndStartsOffTheHalfFinishedStop)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    f.w.idrecordmp4 = true;
    record_begin(f.w, Build::Linux, f.w.tempwavfile);
    f.w.Timermp3Timer(f.w.Timermp3);
    const QString encoder_caption = f.w.cmdencoder->text();

    // Handled inside the stop's 100 ms wait: a tick and a teacher's "recorderbegin".
    bool ran_inside_the_wait = false;
    QTimer::singleShot(0, &f.w, [&] {
        ran_inside_the_wait = f.w.sound.stopping();
        f.w.Timermp3Timer(f.w.Timermp3);
        const std::string begin = build_message(MessageKind::RecorderBegin, {"{OTHER}", f.w.classname.toStdString(), ""});
        f.w.IdUDPServer1UDPRead(QByteArray::fromStdString(begin), "10.0.0.5");
        EXPECT_FALSE(f.w.isRecording());
        EXPECT_TRUE(f.w.cmdrecord->isEnabled());
        EXPECT_EQ(f.w.cmdencoder->text(), encoder_caption);
    });
    record_end(f.w, Build::Linux);

    EXPECT_TRUE(ran_inside_the_wait);
    // The start waited for the stop and then began a new recording.
    EXPECT_EQ(mic->calls, QStringList({"output recordfile.wav", "record", "stop", "output recordfile.wav", "record"}));
    EXPECT_TRUE(f.w.isRecording());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
    EXPECT_TRUE(f.w.Timermp3->isActive());
    EXPECT_EQ(tag(f.w.Timermp3), 0);
    EXPECT_FALSE(f.w.sound.stopping());
}

TEST(Recording, AStopDuringTheWaitDropsTheWaitingStart)
{
    RecordingFixture f;
    auto mic = give_microphone(f.w);
    record_begin(f.w, Build::Linux, f.w.tempwavfile);
    QTimer::singleShot(0, &f.w, [&] {
        record_begin(f.w, Build::Linux, f.w.tempwavfile);
        record_end(f.w, Build::Linux);
    });
    record_end(f.w, Build::Linux);
    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(mic->made, 1);
}


TEST(Recording, QuickClicksOnATeachersRecordButtonAreTakenInOrder)
{
    // The click under way waits: without an input, the recorder's start;
    // with one, the Linux stop's pause (its start, which waits for nothing,
    // came before).
    struct Case {
        bool input;
        int clicks;
        QStringList messages;
        bool recording_at_the_end;
    };
    const Case cases[] = {
        {false, 2, {"recorderbegin", "recorderend"}, false},
        {false, 3, {"recorderbegin", "recorderend", "recorderbegin"}, true},
        {true, 2, {"recorderend", "recorderbegin"}, true},
        {true, 3, {"recorderend", "recorderbegin", "recorderend"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("input %1, %2 clicks").arg(c.input).arg(c.clicks).toStdString());
        RecordingFixture f;
        f.w.idteacher = true;
        f.w.classname = "三年二班";
        give_microphone(f.w, c.input);
        if (c.input) {
            f.w.cmdrecord->click();
            ASSERT_TRUE(f.w.isRecording());
        }
        f.sent().clear();

        // The later clicks come in one by one while the click under way
        // still waits (it has sent nothing yet).
        int clicked = 1;
        bool all_inside_the_first = true;
        std::function<void()> next_click = [&] {
            all_inside_the_first = all_inside_the_first && f.sent().isEmpty();
            ++clicked;
            f.w.cmdrecord->click();
            if (clicked < c.clicks)
                QTimer::singleShot(0, &f.w, next_click);
        };
        QTimer::singleShot(0, &f.w, next_click);
        f.w.cmdrecord->click();

        EXPECT_EQ(clicked, c.clicks);
        EXPECT_TRUE(all_inside_the_first);
        EXPECT_EQ(sent_commands(f.sent()), c.messages);
        EXPECT_EQ(f.w.isRecording(), c.recording_at_the_end);
        EXPECT_EQ(f.w.cmdrecord->text(), c.recording_at_the_end ? f.w.recording : f.w.recordstr);
        EXPECT_FALSE(f.w.sound.click_under_way);
        if (f.w.isRecording())
            record_end_now(f.w, Build::Linux);
    }
}

TEST(Recording, ATeachersNextClickEndsTheClassRecordingWhetherOrNotItsOwnStarted)
{
    // How the teacher's own recording fares at each start.
    struct Case {
        const char* name;
        std::function<void(RecordingFixture&, MicrophoneLog&)> set_up;
        bool records;
    };
    const Case cases[] = {
        {"it records", [](RecordingFixture&, MicrophoneLog&) {}, true},
        {"its folder is missing", [](RecordingFixture& f, MicrophoneLog&) { f.w.mp4folder = f.folder() + "gone/"; },
         false},
        {"its device fails", [](RecordingFixture&, MicrophoneLog& m) { m.fail_record = true; }, false},
        {"its capture file cannot be made", [](RecordingFixture&, MicrophoneLog& m) { m.fail_file = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFixture f;
        f.w.idteacher = true;
        f.processes->mp3_seconds_made = 1;   // each recording is made into its mp3
        auto mic = give_microphone(f.w);
        c.set_up(f, *mic);
        MessageBoxCatcher boxes;
        f.sent().clear();

        for (int round = 0; round < 2; ++round) {
            f.w.cmdrecord->click();
            EXPECT_EQ(f.w.isRecording(), c.records);
            // Not the idle caption: the next click ends the class's recording.
            EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
            f.w.cmdrecord->click();
            EXPECT_FALSE(f.w.isRecording());
            EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
        }
        EXPECT_EQ(sent_commands(f.sent()),
                  QStringList({"recorderbegin", "recorderend", "recorderbegin", "recorderend"}));
        // Said once: nobody answered the first box, and the second start's
        // refusal brings that one forward.
        EXPECT_EQ(boxes.texts().size(), c.records ? 0 : 1);
    }
}

TEST(Recording, ATeachersRecordingThatEndsByItselfLeavesItsNextClickEndingTheClassRecording)
{
    RecordingFixture f;
    f.w.idteacher = true;
    f.processes->mp3_seconds_made = 1;   // what was captured is made into its mp3
    give_microphone(f.w);
    MessageBoxCatcher boxes;
    f.sent().clear();
    f.w.cmdrecord->click();
    ASSERT_TRUE(f.w.isRecording());

    f.w.FMicrophone->failed("No space left on device");

    EXPECT_FALSE(f.w.isRecording());
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
    f.w.cmdrecord->click();
    EXPECT_EQ(sent_commands(f.sent()), QStringList({"recorderbegin", "recorderend"}));
    EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
    EXPECT_EQ(boxes.texts(), QStringList({"录音文件写入失败，录音已停止：No space left on device"}));
}

TEST(Recording, ARecordingWhoseFolderCannotBeWrittenIsNotStartedAndTheWindowSaysWhy)
{
    struct Case {
        const char* name;
        Build build;
        bool input;
    };
    const Case cases[] = {
        {"Windows", Build::Windows, true}, {"Linux", Build::Linux, true}, {"Linux recorder", Build::Linux, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFixture f;
        f.w.idteacher = true;
        auto mic = give_microphone(f.w, c.input);
        touch("recordfile.wav");
        const QString missing = f.folder() + "gone";
        f.w.mp4folder = missing + "/";
        MessageBoxCatcher boxes;
        f.sent().clear();

        f.w.cmdrecordClick(f.w.cmdrecord);

        EXPECT_EQ(boxes.texts(), QStringList({"录音文件夹不可写：" + missing}));
        EXPECT_TRUE(logged(f.w, "录音文件夹不可写：" + missing));
        EXPECT_FALSE(f.w.isRecording());
        // The class records all the same: the next click ends that.
        EXPECT_EQ(f.w.cmdrecord->text(), f.w.recording);
        EXPECT_FALSE(f.w.Timermp3->isActive());
        EXPECT_EQ(mic->made, 0);
        EXPECT_EQ(contents("recordfile.wav"), "old capture");   // nothing deleted
        EXPECT_TRUE(f.calls().empty());
        EXPECT_EQ(sent_with_cmd(f.sent(), "recorderbegin"), 3);   // the class is told all the same
    }
}

TEST(Recording, ACaptureThatCanNoLongerWriteEndsTheRecordingMakesItsMp3AndTheWindowSaysSo)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        f.processes->mp3_seconds_made = 1;
        auto mic = give_microphone(f.w);
        record_begin(f.w, build, f.w.tempwavfile);
        ASSERT_TRUE(f.w.isRecording() && f.w.FMicrophone && f.w.FMicrophone->failed);
        MessageBoxCatcher boxes;

        f.w.FMicrophone->failed("No space left on device");

        EXPECT_FALSE(f.w.isRecording());
        EXPECT_EQ(mic->calls, QStringList({"output recordfile.wav", "record", "stop"}));
        EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
        EXPECT_FALSE(f.w.Timermp3->isActive());
        EXPECT_EQ(conversions(f.calls()).size(), 1u);
        EXPECT_TRUE(logged(f.w, "录音结束，生成文件：2024-06-30_14-05-09.mp3"));
        EXPECT_EQ(boxes.texts(), QStringList({"录音文件写入失败，录音已停止：No space left on device"}));
    }
}

TEST(Recording, AStartThatCannotHaveAFreeCaptureFileRecordsNothingAndTheWindowSaysWhy)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        auto mic = give_microphone(f.w);
        // A name that no deletion frees.
        ASSERT_TRUE(QDir().mkpath("recordfile.wav/held"));
        MessageBoxCatcher boxes;

        record_begin(f.w, build, f.w.tempwavfile);

        EXPECT_FALSE(f.w.isRecording());
        EXPECT_EQ(mic->made, 0);
        EXPECT_EQ(f.w.cmdrecord->text(), f.w.recordstr);
        EXPECT_FALSE(f.w.Timermp3->isActive());
        EXPECT_TRUE(QFileInfo::exists("recordfile.wav/held"));
        EXPECT_TRUE(logged(f.w, "no recording: recordfile.wav cannot be deleted"));
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts().front().startsWith("不能开始录音：recordfile.wav")) << boxes.texts().front().toStdString();
    }
}
