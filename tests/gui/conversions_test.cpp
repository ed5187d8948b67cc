// The conversion of a recording into its mp3: the copy of the capture it
// reads, the verdict on what it made, the captures kept for those that
// failed and let go of for those that made their mp3, and what the window
// says meanwhile.
#include "recording_fixture.h"
#include "core/messages.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(Conversion, AConversionThatDoesNotMakeItsMp3KeepsTheCaptureUnderItsOwnNameAndSaysWhere)
{
    using End = ProcessControl::ConversionEnd;
    struct Case {
        const char* name;
        End end;
        double mp3_seconds;   // 0: no mp3
        bool made;
    };
    const Case cases[] = {
        {"ended with a failure", End::Failed, 0, false},
        {"ended well, no mp3", End::Succeeded, 0, false},
        {"ended well, its mp3 cut short", End::Succeeded, 1.0, false},
        {"ended with a failure, a whole mp3", End::Failed, 2.2, false},
        {"ended well, its mp3 whole", End::Succeeded, 2.2, true},
    };
    for (Build build : {Build::Windows, Build::Linux}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(build == Build::Windows ? "Windows, " : "Linux, ") + c.name);
            RecordingFixture f;
            auto mic = give_microphone(f.w);
            const QString r = f.w.mp4folder = f.recordings("r");
            const QString mp3 = r + "2024-06-30_14-05-09.mp3";
            const QString kept = f.folder() + "recordfile_2024-06-30_14-05-09.wav";
            f.processes->conversion_outcome = c.end;
            f.processes->conversion_looks_running = 1;   // it runs on after the stop
            record_begin(f.w, build, f.w.tempwavfile);
            write_capture("recordfile.wav", 2.0);
            const QByteArray capture = contents("recordfile.wav");
            record_end(f.w, build);
            ASSERT_EQ(f.w.sound.conversions.size(), 1u);
            EXPECT_FALSE(logged(f.w, "录音结束，生成文件：" + mp3));
            if (c.mp3_seconds > 0)
                write_mp3(mp3, c.mp3_seconds);

            // The window looks again on its own while the conversion runs.
            ASSERT_TRUE(f.w.Timerconversions && f.w.Timerconversions->isActive());
            QElapsedTimer waited;
            waited.start();
            while (!f.w.sound.conversions.empty() && waited.elapsed() < 10000)
                f.w.PDelay(10);
            ASSERT_TRUE(f.w.sound.conversions.empty());
            EXPECT_FALSE(f.w.Timerconversions->isActive());

            EXPECT_EQ(logged(f.w, "录音结束，生成文件：" + mp3), c.made);
            EXPECT_EQ(logged(f.w, "录音转换失败：" + mp3 + "，录音保留在：" + kept), !c.made);
            EXPECT_EQ(QFile::exists(kept), !c.made);
            if (!c.made)
                EXPECT_EQ(contents(kept), capture);

            // The next recording takes neither the kept capture nor its name.
            *f.clock = QDateTime(QDate(2024, 6, 30), QTime(14, 5, 9));   // the clock set back
            f.processes->conversion_outcome = End::Failed;
            record_begin(f.w, build, f.w.tempwavfile);
            ASSERT_TRUE(f.w.isRecording());
            write_capture("recordfile.wav", 0.5);
            record_end(f.w, build);
            if (!c.made) {
                EXPECT_EQ(contents(kept), capture);
                EXPECT_TRUE(logged(f.w, "录音转换失败：" + r + "2024-06-30_14-05-09_2.mp3，录音保留在：" + f.folder() +
                                            "recordfile_2024-06-30_14-05-09_2.wav"));
            }
            EXPECT_EQ(mic->made, 2);
        }
    }
}

TEST(Conversion, ACaptureKeptWhileNoWindowLearnedItsEndIsLetGoByTheNextStartOnceItsMp3HoldsIt)
{
    RecordingFixture f;
    give_microphone(f.w);
    const QString r = f.w.mp4folder = f.recordings("r");
    struct Kept {
        const char* stamp;
        double mp3_seconds;   // 0: no mp3
        bool let_go;
    };
    const Kept kept[] = {{"2024-06-30_10-00-00", 1.1, true},
                         {"2024-06-30_11-00-00_2", 1.1, true},
                         {"2024-06-30_12-00-00", 0.5, false},
                         {"2024-06-30_13-00-00", 0, false}};
    for (const Kept& k : kept) {
        write_capture(QString("recordfile_") + k.stamp + ".wav", 1.0);
        if (k.mp3_seconds > 0)
            write_mp3(r + k.stamp + ".mp3", k.mp3_seconds);
    }
    touch("recordfile_notes.wav");

    record_begin(f.w, Build::Linux, f.w.tempwavfile);

    ASSERT_TRUE(f.w.isRecording());
    for (const Kept& k : kept)
        EXPECT_EQ(QFile::exists(QString("recordfile_") + k.stamp + ".wav"), !k.let_go) << k.stamp;
    EXPECT_TRUE(QFile::exists("recordfile_notes.wav"));
}

// Whatever the capture's length (here unknown: the stand-in input writes no
// capture file), an mp3 that is missing or holds no sound is not reported
// as made, even after a conversion that ended well.
TEST(Conversion, AnMp3ThatIsMissingOrHoldsNoSoundIsNeverReportedMade)
{
    using End = ProcessControl::ConversionEnd;
    struct Case {
        const char* name;
        End end;
        QByteArray mp3;   // empty: no mp3
        bool made;
    };
    const QByteArray frame = QByteArray("\xFF\xE3\x18\x00", 4) + QByteArray(68, '\0');
    const Case cases[] = {
        {"ended well, no mp3", End::Succeeded, {}, false},
        {"end unknown, no mp3", End::Unknown, {}, false},
        {"ended well, an mp3 of nothing but a tag", End::Succeeded, QByteArray("ID3\x04\0\0\0\0\0\0", 10), false},
        {"ended well, an mp3 of no frame", End::Succeeded, QByteArray(100, 'x'), false},
        {"ended well, an mp3 of sound", End::Succeeded, frame.repeated(20), true},
        {"end unknown, an mp3 of sound", End::Unknown, frame.repeated(20), true},
    };
    for (Build build : {Build::Windows, Build::Linux}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(build == Build::Windows ? "Windows, " : "Linux, ") + c.name);
            RecordingFixture f;
            give_microphone(f.w);
            const QString mp3 = "2024-06-30_14-05-09.mp3";
            f.processes->conversion_outcome = c.end;
            f.processes->conversion_looks_running = 1;
            record_begin(f.w, build, f.w.tempwavfile);
            record_end(f.w, build);
            if (!c.mp3.isEmpty()) {
                QFile out(mp3);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(c.mp3);
            }
            QElapsedTimer waited;
            waited.start();
            while (!f.w.sound.conversions.empty() && waited.elapsed() < 10000)
                f.w.PDelay(10);
            ASSERT_TRUE(f.w.sound.conversions.empty());
            EXPECT_EQ(logged(f.w, "录音结束，生成文件：" + mp3), c.made);
            EXPECT_EQ(logged(f.w, "录音转换失败：" + mp3 + "，录音保留在：" + f.folder() + "recordfile.wav"), !c.made);
        }
    }
}

// A conversion reads a kept copy of the capture on both builds: the next
// recording writes "recordfile.wav" anew, never what is being converted,
// and each kept capture holds its own lesson.
TEST(Conversion, TheConversionReadsTheKeptCaptureAndTheNextRecordingWritesTheCaptureFileAnew)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        give_microphone(f.w);
        const QString r = f.w.mp4folder = f.recordings("r");
        f.processes->conversion_looks_running = 1000;   // it runs on
        record_begin(f.w, build, f.w.tempwavfile);
        write_capture("recordfile.wav", 2.0);
        const QByteArray lesson = contents("recordfile.wav");

        record_end(f.w, build);

        const QString kept = "recordfile_2024-06-30_14-05-09.wav";
        const QString mp3 = r + "2024-06-30_14-05-09.mp3";
        const QString line = build == Build::Windows
                                 ? QString::fromStdString(mp3_conversion_command_line(kept.toStdString(), mp3.toStdString()))
                                 : "ffmpeg -i " + kept + " -codec:a libmp3lame -qscale:a 3 -f mp3 \"" + mp3 + "\"";
        EXPECT_EQ(conversions(f.calls()), std::vector<ProcessCall>({run(line.toStdString(), ProgRole::Converter)}));
        // Linux: the capture keeps its name beside the copy; Windows: it
        // is renamed (a second name would keep the next start from deleting it).
        EXPECT_EQ(QFileInfo::exists("recordfile.wav"), build == Build::Linux);
        EXPECT_EQ(contents(kept), lesson);

        *f.clock = QDateTime(QDate(2024, 6, 30), QTime(15, 0, 0));
        record_begin(f.w, build, f.w.tempwavfile);
        ASSERT_TRUE(f.w.isRecording());
        write_capture("recordfile.wav", 0.5);
        EXPECT_EQ(contents(kept), lesson);   // the conversion's input is untouched
        f.processes->conversion_looks_running = 0;
        record_end_now(f.w, build);
    }
}

// A capture file that cannot be deleted (on Windows: a conversion still
// reads it, one of an earlier run or one that outlasted the wait) is not
// written over: the start records nothing and the window says why.
TEST(Conversion, AConversionThatFailsIsToldInTheWindowWhichGoesOnMeanwhile)
{
    for (Build build : {Build::Windows, Build::Linux}) {
        SCOPED_TRACE(build == Build::Windows ? "Windows" : "Linux");
        RecordingFixture f;
        give_microphone(f.w);
        const QString r = f.w.mp4folder = f.recordings("r");
        f.processes->conversion_outcome = ProcessControl::ConversionEnd::Failed;
        record_begin(f.w, build, f.w.tempwavfile);
        write_capture("recordfile.wav", 1.0);

        record_end(f.w, build);
        ASSERT_TRUE(f.w.sound.conversions.empty());

        const QString kept = QDir::toNativeSeparators(f.folder() + "recordfile_2024-06-30_14-05-09.wav");
        EXPECT_EQ(open_box_texts(),
                  QStringList({"录音转换失败：" + r + "2024-06-30_14-05-09.mp3，录音保留在：" + kept}));
        // Nobody has answered the box: the next recording starts all the same.
        record_begin(f.w, build, f.w.tempwavfile);
        EXPECT_TRUE(f.w.isRecording());
        EXPECT_EQ(open_box_texts().size(), 1);
        MessageBoxCatcher().texts();   // closes it
    }
}
