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
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

namespace {


// Waits until ffprobe reads the file as mp3 and its length stops growing.
Probe wait_for_mp3(const QString& file, int ms)
{
    QElapsedTimer t;
    t.start();
    Probe last;
    while (t.elapsed() < ms) {
        const Probe now = probe(file);
        if (now.format == "mp3" && now.seconds > 0 && now.seconds == last.seconds)
            return now;
        last = now;
        pump_for(300);
    }
    return last;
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

    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording);
    const QString mp3 = w.tempmp3file.mid(1, w.tempmp3file.size() - 2);
    pump_for(2500);
    EXPECT_EQ(sandbox_processes("ffmpeg").size(), 1);
    w.mp3recordend();
    EXPECT_FALSE(w.isRecording);

    const Probe p = wait_for_mp3(mp3, 10000);
    EXPECT_EQ(p.format, "mp3") << mp3.toStdString();
    EXPECT_GT(p.seconds, 1.0);
    QElapsedTimer t;
    t.start();
    while (!sandbox_processes("ffmpeg").isEmpty() && t.elapsed() < 5000)
        pump_for(100);
    EXPECT_TRUE(sandbox_processes("ffmpeg").isEmpty()) << "the recorder did not end at the stop";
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
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        const QStringList found = QDir(f.folder()).entryList({"*.mp3"});
        if (!found.isEmpty()) {
            mp3 = f.folder() + found.first();
            break;
        }
        pump_for(100);
    }
    ASSERT_FALSE(mp3.isEmpty()) << "no mp3 was made";
    const Probe p = wait_for_mp3(mp3, 10000);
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
    pump_for(300);
    const QStringList encoder = sandbox_processes("ffmpeg");
    ASSERT_EQ(encoder.size(), 1);

    w.mp3recordbegin(w.tempwavfile);   // ends earlier recorders only
    pump_for(1000);
    EXPECT_EQ(sandbox_processes("ffmpeg").size(), 2);
    w.mp3recordend();
    QElapsedTimer t;
    t.start();
    while (sandbox_processes("ffmpeg").size() > 1 && t.elapsed() < 5000)
        pump_for(100);
    EXPECT_EQ(sandbox_processes("ffmpeg"), encoder);

    w.KillProg("ffmpeg", ProgRole::Encoder);
    t.restart();
    while (!sandbox_processes("ffmpeg").isEmpty() && t.elapsed() < 5000)
        pump_for(100);
    EXPECT_TRUE(sandbox_processes("ffmpeg").isEmpty());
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
    pump_for(4000);
    w.mp3recordend();
    const double first_elapsed = first.elapsed() / 1000.0;
    const double first_seconds = wav_seconds(w.tempwavfile);   // a header, read at once
    // The next recording begins at once, while the first is still being converted.
    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording);
    pump_for(1500);
    w.mp3recordend();
    const double second_seconds = wav_seconds(w.tempwavfile);

    QStringList mp3s;
    pump_until([&] {
        mp3s = QDir(w.mp4folder).entryList({"*.mp3"}, QDir::Files, QDir::Name);
        return mp3s.size() == 2;
    }, 10000);
    ASSERT_EQ(mp3s.size(), 2) << mp3s.join(' ').toStdString();
    const Probe a = wait_for_mp3(w.mp4folder + mp3s[0], 10000);
    const Probe b = wait_for_mp3(w.mp4folder + mp3s[1], 10000);
    EXPECT_EQ(a.format, "mp3");
    EXPECT_GE(first_seconds, first_elapsed - 0.5);
    EXPECT_NEAR(a.seconds, first_seconds, 0.1);
    EXPECT_EQ(b.format, "mp3");
    EXPECT_NEAR(b.seconds, second_seconds, 0.1);
    EXPECT_GE(second_seconds, 1.0);
}
