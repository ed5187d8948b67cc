// Sound recordings with the real ffmpeg: the Linux recorder on the sandbox's
// silent ALSA device "pulse", and the capture file made into an mp3 at the stop.
#include "main_window_fixture.h"
#include "../gui/recording_support.h"
#include "core/wav_writer.h"
#include "media/recording.h"
#include "sandbox.h"
#include "system_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <optional>
#include <gtest/gtest.h>

namespace {


// Waits until no ffmpeg runs in the sandbox any more, so the recorder or
// conversion that writes the file has finished it, and reads the file.
Probe wait_for_mp3(const QString& file, int ms)
{
    pump_until([] { return sandbox_processes("ffmpeg").isEmpty(); }, ms);
    return probe(file);
}

// An input that writes `seconds` of a 440 Hz tone when it is stopped.
class ToneMicrophone : public RecordingState {
public:
    explicit ToneMicrophone(int seconds = 1, int rate = 8000) : seconds_(seconds), rate_(rate) {}
    void setOutputLocation(const QString& file) override { file_ = file; }
    void record() override { capturing_ = true; }
    void stop() override
    {
        WavWriter w;
        if (!w.open(QFile::encodeName(file_).toStdString(), {rate_, 1, 16, false}))
            throw std::runtime_error(w.error());
        for (int i = 0; i < seconds_ * rate_; ++i) {
            const auto s = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / double(rate_)));
            w.write(reinterpret_cast<const char*>(&s), sizeof s);
        }
        capturing_ = false;
        if (!w.close())
            throw std::runtime_error(w.error());
    }
    bool capturing() const override { return capturing_; }

private:
    int seconds_;
    int rate_;
    QString file_;
    bool capturing_ = false;
};

bool any_line_starts_with(const Tfrmmain& w, const QString& start)
{
    for (const QString& line : log_lines(w))
        if (line.startsWith(start))
            return true;
    return false;
}

// What follows `start` in the last log line that begins with it, up to
// `until` (to the end without one); empty when no line begins with it.
QString logged_after(const Tfrmmain& w, const QString& start, const QString& until = {})
{
    const QStringList lines = log_lines(w);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->startsWith(start))
            continue;
        const QString rest = line->mid(start.size());
        return until.isEmpty() ? rest : rest.left(rest.indexOf(until));
    }
    return {};
}

// A file system of its own on `folder` (made first), in the sandbox's own
// mount namespace; unmounted again when the test leaves.
class Mount {
public:
    Mount(const QString& folder, const QString& options) : folder_(folder)
    {
        QDir().mkpath(folder);
        mounted_ = shell("mount -t tmpfs -o " + options + " tmpfs '" + folder + "' && echo ok") == "ok";
    }
    ~Mount()
    {
        if (mounted_)
            shell("umount -l '" + folder_ + "'");
    }
    bool mounted() const { return mounted_; }
    bool remount(const QString& options) const
    {
        return shell("mount -o remount," + options + " '" + folder_ + "' && echo ok") == "ok";
    }

private:
    QString folder_;
    bool mounted_ = false;
};

// The folder the program runs in, where the capture file is made, on a
// file system of its own mounted with `options` below `home`; the test
// runs there until it leaves, then back in `home` before the unmount.
class CaptureFolder {
public:
    CaptureFolder(const QString& home, const QString& options)
        : home_(home), folder_(home + "capture"), mount_(folder_, options)
    {
        if (mount_.mounted())
            QDir::setCurrent(folder_);
    }
    ~CaptureFolder() { QDir::setCurrent(home_); }
    bool mounted() const { return mount_.mounted(); }
    bool remount(const QString& options) const { return mount_.remount(options); }
    const QString& folder() const { return folder_; }

private:
    QString home_;
    QString folder_;
    Mount mount_;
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
    ASSERT_TRUE(w.isRecording());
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
    EXPECT_FALSE(w.isRecording());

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
    ASSERT_TRUE(w.isRecording());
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
    ASSERT_TRUE(w.isRecording());
    ASSERT_TRUE(pump_until([&] { return wav_seconds_so_far(w.tempwavfile) >= 4; }, 60000));
    w.mp3recordend();
    const double first_elapsed = first.elapsed() / 1000.0;
    const double first_seconds = wav_seconds(w.tempwavfile);   // a header, read at once
    // The next recording begins at once, while the first is still being converted.
    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording());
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

TEST(RecordingSystem, AConversionThatCannotWriteItsMp3KeepsTheCaptureUnderItsOwnNameAndTheNextRecordingLeavesIt)
{
    REQUIRE_SANDBOX();
    struct Case {
        const char* name;
        const char* mount_options;   // nullptr: a plain folder
        std::function<void(const QString& folder)> break_folder;
    };
    const Case cases[] = {
        // 20 s of the tone make an mp3 of about 80 kB.
        {"a full folder", "size=64k", [](const QString&) {}},
        {"a folder that became read-only", "size=1m",
         [](const QString& folder) { shell("mount -o remount,ro '" + folder + "'"); }},
        {"a folder that is gone", nullptr, [](const QString& folder) { QDir(folder).removeRecursively(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        Tfrmmain& w = f.make([](MainContext& ctx) { ctx.processes = make_system_process_control(); });
        w.audio_input = [] { return std::make_unique<ToneMicrophone>(20, 44100); };
        const QString folder = f.folder() + "recordings";
        std::optional<Mount> mount;
        if (c.mount_options) {
            mount.emplace(folder, c.mount_options);
            ASSERT_TRUE(mount->mounted());
        } else {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        w.mp4folder = folder + "/";

        w.mp3recordbegin(w.tempwavfile);
        ASSERT_TRUE(w.isRecording());
        c.break_folder(folder);
        w.mp3recordend();
        // A conversion that fails at once may have ended by the time the
        // stop returns (a busy machine): what it was is read from the log.
        ASSERT_TRUE(pump_until([&] { return w.sound.conversions.empty(); }, 60000)) << "the conversion did not end";

        EXPECT_FALSE(any_line_starts_with(w, "录音结束，生成文件：")) << log_lines(w).join('\n').toStdString();
        const QString mp3 = logged_after(w, "录音转换失败：", "，录音保留在：");
        ASSERT_TRUE(mp3.startsWith(folder + "/")) << log_lines(w).join('\n').toStdString();
        const QString kept = f.folder() + "recordfile_" + QFileInfo(mp3).completeBaseName() + ".wav";
        EXPECT_TRUE(log_lines(w).contains("录音转换失败：" + mp3 + "，录音保留在：" + kept))
            << log_lines(w).join('\n').toStdString();
        EXPECT_NEAR(wav_seconds(kept), 20.0, 0.01);

        // The next recording, into a folder that can take it, makes its mp3
        // and leaves the kept capture as it is.
        w.mp4folder = f.folder() + "elsewhere/";
        ASSERT_TRUE(QDir().mkpath(w.mp4folder));
        w.audio_input = [] { return std::make_unique<ToneMicrophone>(2, 44100); };
        w.mp3recordbegin(w.tempwavfile);
        ASSERT_TRUE(w.isRecording());
        w.mp3recordend();
        ASSERT_TRUE(pump_until([&] { return w.sound.conversions.empty(); }, 60000));
        const QString second = logged_after(w, "录音结束，生成文件：");
        ASSERT_TRUE(second.startsWith(w.mp4folder)) << log_lines(w).join('\n').toStdString();
        EXPECT_NEAR(probe(second).seconds, 2.0, 0.1);
        EXPECT_NEAR(wav_seconds(kept), 20.0, 0.01);
        EXPECT_EQ(QDir(f.folder()).entryList({"recordfile*.wav"}),
                  QStringList({"recordfile.wav", QFileInfo(kept).fileName()}));
    }
}

TEST(RecordingSystem, ACaptureWhoseDiskRunsFullEndsTheRecordingKeepsWhatItCapturedAndMakesItsMp3)
{
    REQUIRE_SANDBOX();
    MainWindowFixture f;
    Tfrmmain& w = f.make([](MainContext& ctx) { ctx.processes = make_system_process_control(); });
    w.mp4folder = f.folder() + "recordings/";
    ASSERT_TRUE(QDir().mkpath(w.mp4folder));
    // The capture file's folder (the current directory) holds about a second of sound.
    const CaptureFolder capture(f.folder(), "size=256k");
    ASSERT_TRUE(capture.mounted());
    ASSERT_TRUE(default_audio_input()) << "no audio input: run inside scripts/sandbox --sound";
    MessageBoxCatcher boxes;

    w.mp3recordbegin(w.tempwavfile);
    ASSERT_TRUE(w.isRecording());
    ASSERT_TRUE(pump_until([&] { return !boxes.texts().isEmpty(); }, 30000)) << "the recording did not end";

    EXPECT_FALSE(w.isRecording());
    EXPECT_EQ(w.cmdrecord->text(), w.recordstr);
    EXPECT_EQ(boxes.texts(), QStringList({"录音文件写入失败，录音已停止：No space left on device"}));
    ASSERT_TRUE(pump_until([&] { return w.sound.conversions.empty(); }, 30000));
    const double captured = wav_seconds("recordfile.wav");
    EXPECT_GT(captured, 0.5);
    const QString mp3 = logged_after(w, "录音结束，生成文件：");
    ASSERT_FALSE(mp3.isEmpty()) << log_lines(w).join('\n').toStdString();
    const Probe p = probe(mp3);
    EXPECT_EQ(p.format, "mp3");
    EXPECT_NEAR(p.seconds, captured, 0.1);
}

TEST(RecordingSystem, ACaptureFileThatCannotBeMadeIsNotTakenForADeviceFault)
{
    REQUIRE_SANDBOX();
    // Whether or not a capture of an earlier recording is left there, a
    // folder that cannot be written is said as such (no conversion is to
    // wait for, nor a device at fault).
    for (const bool left_over : {false, true}) {
        SCOPED_TRACE(left_over ? "a recordfile.wav left from before" : "no capture file there");
        MainWindowFixture f;
        Tfrmmain& w = f.make([](MainContext& ctx) { ctx.processes = make_system_process_control(); });
        w.mp4folder = f.folder() + "recordings/";
        ASSERT_TRUE(QDir().mkpath(w.mp4folder));
        // The folder the program runs in, where the capture file is made, is read-only.
        const CaptureFolder capture(f.folder(), left_over ? "size=64k" : "size=64k,ro");
        ASSERT_TRUE(capture.mounted());
        if (left_over) {
            touch("recordfile.wav");
            ASSERT_TRUE(capture.remount("ro"));
        }
        ASSERT_TRUE(default_audio_input()) << "no audio input: run inside scripts/sandbox --sound";
        MessageBoxCatcher boxes;

        w.mp3recordbegin(w.tempwavfile);

        EXPECT_FALSE(w.isRecording());
        EXPECT_EQ(w.cmdrecord->text(), w.recordstr);
        EXPECT_EQ(boxes.texts(),
                  QStringList({"录音文件不可写：" + capture.folder() + "/recordfile.wav（Read-only file system）"}));
        EXPECT_EQ(QFileInfo::exists("recordfile.wav"), left_over);
    }
}
