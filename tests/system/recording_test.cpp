// Sound recordings with the real ffmpeg: the Linux recorder on the sandbox's
// silent ALSA device "pulse", and the capture file made into an mp3 at the stop.
#include "main_window_fixture.h"
#include "core/wav_writer.h"
#include "media/recording.h"
#include "sandbox.h"
#include "system_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace {


// Waits until no ffmpeg runs in the sandbox any more, so the recorder or
// conversion that writes the file has finished it, and reads the file.
Probe wait_for_mp3(const QString& file, int ms)
{
    pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, ms);
    return probe(file);
}

// An input that writes one second of a 440 Hz tone when it is stopped.
class ToneMicrophone : public RecordingState {
public:
    void setOutputLocation(const QString& file) override { file_ = file; }
    void record() override { capturing_ = true; }
    void stop() override
    {
        WavWriter w;
        if (!w.open(QFile::encodeName(file_).toStdString(), {8000, 1, 16, false}))
            throw std::runtime_error(w.error());
        for (int i = 0; i < 8000; ++i) {
            const auto s = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
            w.write(reinterpret_cast<const char*>(&s), sizeof s);
        }
        capturing_ = false;
        if (!w.close())
            throw std::runtime_error(w.error());
    }
    bool capturing() const override { return capturing_; }

private:
    QString file_;
    bool capturing_ = false;
};

}  // namespace

TEST(RecordingSystem, LinuxRecorderOnAlsaPulseLeavesAPlayableMp3)
{
    REQUIRE_SANDBOX();
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) { c.processes = make_system_process_control(); });
    w.mp4folder = f.folder() + "录音 文件/";
    ASSERT_TRUE(QDir().mkpath(w.mp4folder));
    w.audio_input = [] { return std::unique_ptr<RecordingState>(); };   // no input: the recorder path
    // The recorder reports its progress into a file of the test's (its mp3
    // reaches the disk only in blocks of 256 KiB).
    const QString report = f.folder() + "recorder.log";
    qputenv("FFREPORT", QFile::encodeName("file=" + report + ":level=32"));
    struct Unset {
        ~Unset() { qunsetenv("FFREPORT"); }
    } unset;

    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording);
    const QString mp3 = w.tempmp3file.mid(1, w.tempmp3file.size() - 2);
    // The recorder runs and has recorded four seconds as it counts them (on
    // a busy machine the silent device's time stamps jitter and a part of
    // what it delivers is dropped, so the mp3 comes out shorter).
    EXPECT_TRUE(pump_until([&] {
        QFile log(report);
        return sandbox_processes("ffmpeg").size() == 1 && log.open(QIODevice::ReadOnly) &&
               QRegularExpression(R"(time=00:00:0[4-9])").match(QString::fromUtf8(log.readAll())).hasMatch();
    }, 60000));
    EXPECT_EQ(sandbox_processes("ffmpeg").size(), 1);
    w.mp3recordend();
    EXPECT_FALSE(w.isRecording);

    EXPECT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, 60000))
        << "the recorder did not end at the stop";
    const Probe p = wait_for_mp3(mp3, 60000);
    EXPECT_EQ(p.format, "mp3") << mp3.toStdString();
    EXPECT_GT(p.seconds, 1.0);
}

TEST(RecordingSystem, LinuxStopWithAnInputMakesTheCaptureFileIntoAnMp3)
{
    REQUIRE_SANDBOX();
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) { c.processes = make_system_process_control(); });
    w.mp4folder = f.folder();
    w.audio_input = [] { return std::make_unique<ToneMicrophone>(); };

    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording);
    w.mp3recordend();

    QString mp3;
    pump_until([&] {
        const QStringList found = QDir(f.folder()).entryList({"*.mp3"});
        if (!found.isEmpty())
            mp3 = f.folder() + found.first();
        return !mp3.isEmpty();
    }, 60000);
    ASSERT_FALSE(mp3.isEmpty()) << "no mp3 was made";
    const Probe p = wait_for_mp3(mp3, 60000);
    EXPECT_EQ(p.format, "mp3");
    EXPECT_NEAR(p.seconds, 1.0, 0.2);
    EXPECT_TRUE(QFile::exists("recordfile.wav"));   // the capture file stays
}

TEST(RecordingSystem, TheRecorderNeverEndsADemonstrationsEncoder)
{
    REQUIRE_SANDBOX();
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) { c.processes = make_system_process_control(); });
    w.mp4folder = f.folder();
    w.audio_input = [] { return std::unique_ptr<RecordingState>(); };
    // A stand-in for a demonstration's encoder: an ffmpeg that runs until ended.
    w.RunProg("ffmpeg -nostdin -loglevel quiet -re -f lavfi -i anullsrc -f null /dev/null &:", ProgRole::Encoder);
    QStringList encoder;
    ASSERT_TRUE(pump_until([&] { return (encoder = sandbox_processes("ffmpeg")).size() == 1; }, 60000));

    w.mp3recordbegin(w.tempwavfile);   // ends earlier recorders only
    EXPECT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").size() == 2; }, 60000));
    w.mp3recordend();
    pump_until([] { return sandbox_processes("ffmpeg").size() <= 1; }, 60000);
    EXPECT_EQ(sandbox_processes("ffmpeg"), encoder);

    w.KillProg("ffmpeg", ProgRole::Encoder);
    EXPECT_TRUE(pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, 60000));
}

TEST(RecordingSystem, StopThenAnImmediateStartKeepsBothRecordingsWhole)
{
    REQUIRE_SANDBOX();
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& c) { c.processes = make_system_process_control(); });
    w.mp4folder = f.folder() + "recordings/";
    ASSERT_TRUE(QDir().mkpath(w.mp4folder));
    // The platform's real default input: the sandbox's sound server and its silent microphone.
    ASSERT_TRUE(default_audio_input()) << "no audio input: run inside scripts/sandbox --sound";

    QElapsedTimer first;
    w.mp3recordbegin(w.tempwavfile);
    first.start();
    ASSERT_TRUE(w.isRecording);
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(w.tempwavfile) >= 4; }, 60000));
    w.mp3recordend();
    const double first_elapsed = first.elapsed() / 1000.0;
    const double first_seconds = wav_seconds(w.tempwavfile);   // a header, read at once
    // The next recording begins at once, while the first is still being converted.
    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording);
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(w.tempwavfile) >= 1.5; }, 60000));
    w.mp3recordend();
    const double second_seconds = wav_seconds(w.tempwavfile);

    QStringList mp3s;
    pump_until([&] {
        mp3s = QDir(w.mp4folder).entryList({"*.mp3"}, QDir::Files, QDir::Name);
        return mp3s.size() == 2;
    }, 60000);
    ASSERT_EQ(mp3s.size(), 2) << mp3s.join(' ').toStdString();
    const Probe a = wait_for_mp3(w.mp4folder + mp3s[0], 60000);
    const Probe b = wait_for_mp3(w.mp4folder + mp3s[1], 60000);
    EXPECT_EQ(a.format, "mp3");
    EXPECT_GE(first_seconds, first_elapsed - 0.5);
    EXPECT_NEAR(a.seconds, first_seconds, 0.1);
    EXPECT_EQ(b.format, "mp3");
    EXPECT_NEAR(b.seconds, second_seconds, 0.1);
    EXPECT_GE(second_seconds, 1.0);
}
