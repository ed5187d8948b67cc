// A recording's start beside the copies of earlier captures kept for their
// conversions (a teacher who moved the mp3 files away keeps every copy of a
// capture whose mp3 is not in the recordings folder): each 45 minutes of
// 44.1 kHz stereo sound, sparse files, with no mp3. The start looks at
// every one of them.
#include "core/wav_writer.h"
#include "main_window_fixture.h"
#include "media/recording.h"

#include <QFile>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

// An audio input that records nothing: only the start's own work is measured.
class SilentInput : public RecordingState {
public:
    void setOutputLocation(const QString&) override {}
    void record() override { capturing_ = true; }
    void stop() override { capturing_ = false; }
    bool capturing() const override { return capturing_; }

private:
    bool capturing_ = false;
};

void keep_lesson_capture(const std::string& path)
{
    const WavFormat format{44100, 2, 16, false};
    const std::uint64_t bytes = 45ull * 60 * 44100 * 4;
    {
        std::ofstream out(path, std::ios::binary);
        out << wav_header(format, std::uint32_t(bytes));
    }
    std::filesystem::resize_file(path, 44 + bytes);
}

}  // namespace

// One start of a recording with `state.range(0)` kept captures beside the
// capture file (the recording is then dropped without a stop).
void BM_RecordingStartBesideKeptCaptures(benchmark::State& state)
{
    MainWindowFixture f;
    Tfrmmain& w = f.make();
    w.audio_input = [] { return std::make_unique<SilentInput>(); };
    w.mp4folder = f.folder() + "recordings/";
    std::filesystem::create_directory(w.mp4folder.toStdString());
    for (int i = 0; i < state.range(0); ++i)
        keep_lesson_capture(f.folder().toStdString() + "recordfile_2026-12-0" + std::to_string(i + 1) +
                            "_10-00-00.wav");
    for (auto _ : state) {
        record_begin(w, this_build, w.tempwavfile);
        state.PauseTiming();
        if (!w.isRecording())
            state.SkipWithError("no recording started");
        w.FMicrophone.reset();
        w.sound = SoundRecording{};
        w.Timermp3->stop();
        w.cmdrecord->setText(w.recordstr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecordingStartBesideKeptCaptures)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);
