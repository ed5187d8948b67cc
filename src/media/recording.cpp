// Sound recording and the elapsed-time clock of the record and demonstration
// buttons.
#include "media/recording.h"

#include "app/tfrmmain.h"
#include "core/clock_text.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "core/messages.h"
#include "core/recording_names.h"
#include "core/wav_writer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QApplication>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

// ---- the default audio input, written as a WAV file ----------------------------

namespace {

// Hands what the audio input delivers to the WAV writer.
class WavSink : public QIODevice {
public:
    explicit WavSink(WavWriter& writer) : writer_(writer) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        return writer_.write(data, static_cast<std::size_t>(size)) ? size : -1;
    }

private:
    WavWriter& writer_;
};

WavFormat wav_format_of(const QAudioFormat& f)
{
    WavFormat w;
    w.sample_rate = f.sampleRate();
    w.channels = f.channelCount();
    switch (f.sampleFormat()) {
    case QAudioFormat::UInt8: w.bits_per_sample = 8; break;
    case QAudioFormat::Int32: w.bits_per_sample = 32; break;
    case QAudioFormat::Float:
        w.bits_per_sample = 32;
        w.is_float = true;
        break;
    default: w.bits_per_sample = 16; break;
    }
    return w;
}

QString audio_error_text(QAudio::Error e)
{
    switch (e) {
    case QAudio::OpenError: return QStringLiteral("the audio device could not be opened");
    case QAudio::IOError: return QStringLiteral("the audio device could not be read");
    case QAudio::UnderrunError: return QStringLiteral("the audio device delivered no data");
    case QAudio::FatalError: return QStringLiteral("the audio device is not usable");
    default: return QStringLiteral("unknown audio error");
    }
}

class AudioInputCapture : public RecordingState {
public:
    explicit AudioInputCapture(QAudioDevice device) : device_(std::move(device)) {}
    ~AudioInputCapture() override
    {
        if (source_)
            source_->stop();
        writer_.close();
    }

    void setOutputLocation(const QString& file) override { file_ = file; }

    void record() override
    {
        QAudioFormat format = device_.preferredFormat();
        QAudioFormat wanted = format;
        wanted.setSampleFormat(QAudioFormat::Int16);
        if (device_.isFormatSupported(wanted))
            format = wanted;
        if (format.sampleFormat() == QAudioFormat::Unknown)
            format.setSampleFormat(QAudioFormat::Int16);
        if (!writer_.open(QFile::encodeName(file_).toStdString(), wav_format_of(format)))
            throw std::runtime_error(writer_.error());
        sink_ = std::make_unique<WavSink>(writer_);
        sink_->open(QIODevice::WriteOnly);
        source_ = std::make_unique<QAudioSource>(device_, format);
        source_->start(sink_.get());
        if (source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
            const QString why = audio_error_text(source_->error());
            source_.reset();
            sink_.reset();
            writer_.close();
            throw std::runtime_error(why.toStdString());
        }
    }

    void stop() override
    {
        if (source_)
            source_->stop();
        source_.reset();
        sink_.reset();
        if (!writer_.close())
            throw std::runtime_error(writer_.error());
    }

    bool capturing() const override { return source_ && source_->state() != QAudio::StoppedState; }

    void stop_at_exit() override
    {
        // The sound system's own state ends before the program's last steps
        // run: the input is left as it is (the process ends with it), and
        // the file gets what was captured and its header.
        (void)source_.release();
        (void)sink_.release();
        if (!writer_.close())
            throw std::runtime_error(writer_.error());
    }

private:
    QAudioDevice device_;
    QString file_;
    WavWriter writer_;
    std::unique_ptr<WavSink> sink_;
    std::unique_ptr<QAudioSource> source_;
};

}  // namespace

std::unique_ptr<RecordingState> default_audio_input()
{
    QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<AudioInputCapture>(device);
}

// ---- start and stop ------------------------------------------------------------

namespace {

void show_message(Tfrmmain& f, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, &f);
    box.exec();
}

// A timer is switched on only when it is off, so a running clock keeps its beat.
void enable_timer(QTimer* t, bool on)
{
    if (on && !t->isActive())
        t->start();
    else if (!on)
        t->stop();
}


std::string u8(const QString& s) { return s.toStdString(); }

// How long a start waits at most for the conversion of the recording before
// it (a long lesson's recording takes a while to convert on a slow machine).
constexpr int conversion_wait_ms = 120000;

// The mp3 file a recording is made into: `name` when it is free; when a file
// of that name exists or a conversion of this run is about to write it (two
// recordings within one second), the same name with a counter before its
// ".mp3". The name is this run's from now on.
QString take_recording_name(Tfrmmain& f, const QString& name)
{
    const std::string free_name = free_file_name(u8(name), [&f](const std::string& candidate) {
        const QString n = QString::fromStdString(candidate);
        return f.recording_names.count(n) > 0 || QFile::exists(n);
    });
    const QString taken = QString::fromStdString(free_name);
    f.recording_names.insert(taken);
    return taken;
}

// The quoted mp3 file the Linux recorder writes, named by the start's time.
QString recorder_mp3_file(Tfrmmain& f, const QString& folder, const QString& stamp)
{
    const QString name = take_recording_name(f, folder + stamp + QStringLiteral(".mp3"));
    return QString::fromStdString(quoted_file_name(Build::Linux, u8(name)));
}

QString recorder_line(const QString& quoted_file)
{
    return QString::fromStdString(recorder_command_line(u8(quoted_file)));
}

// The conversion of the capture file into the mp3 file `name`. The Linux
// build quotes both for the shell and runs it in the background, as it runs
// every program that takes a while.
QString conversion_line(Build build, const QString& wav, const QString& name)
{
    if (build == Build::Windows)
        return QString::fromStdString(mp3_conversion_command_line(u8(wav), u8(name)));
    return QString::fromStdString("ffmpeg -i " + shell_word(u8(wav)) + " -codec:a libmp3lame -qscale:a 3 -f mp3 " +
                                  quoted_file_name(Build::Linux, u8(name)) + " &:");
}

// Starts the conversion; one that cannot be started goes unnoticed here, as
// every program start the program does not wait for. It is started even
// while the window closes: a recording ended by closing is made into its
// mp3 all the same, and the conversion runs on after the program has ended.
void run_conversion(Tfrmmain& f, Build build, const QString& name)
{
    if (!f.context.processes)
        return;
    try {
        f.context.processes->run(u8(conversion_line(build, f.tempwavfile, name)), ProgRole::Converter);
    } catch (const std::exception& e) {
        print_error_line(e);
    }
}

// A recording stopped just before may still be being made into its mp3 from
// the capture file that this start deletes and writes anew. Waits, with the
// window handling its events, until no conversion still needs that file.
// False when the window began to close meanwhile: the start is then dropped.
bool wait_for_conversions(Tfrmmain& f)
{
    QElapsedTimer waited;
    waited.start();
    const std::string file = QFile::encodeName(f.tempwavfile).toStdString();
    while (f.context.processes && f.context.processes->converting(file)) {
        if (f.closing())
            return false;
        if (waited.elapsed() >= conversion_wait_ms) {
            f.log(QStringLiteral("conversion of ") + f.tempwavfile + QStringLiteral(" still running after ") +
                  QString::number(conversion_wait_ms / 1000) + QStringLiteral(" s"));
            break;
        }
        f.PDelay(10);
    }
    return !f.closing();
}

}  // namespace

void record_begin(Tfrmmain& f, Build build, const QString& mp3file)
{
    if (f.recording_stop_running) {
        // A stop is waiting to finish; starting now would be ended by it at once.
        f.deferred_recordbegin = mp3file;
        return;
    }
    const auto already_recording = [&f] {
        if (f.isRecording)
            f.log(QStringLiteral("mp3recordbegin 已经在录音了，不再录音。"));
        return f.isRecording;
    };
    if (already_recording() || !wait_for_conversions(f) || already_recording())
        return;
    // Another run of the program on this machine, started from the same
    // folder, may be recording into the same capture file: deleting it would
    // lose that run's recording.
    const std::string writer =
        f.context.processes ? f.context.processes->writer_of(QFile::encodeName(f.tempwavfile).toStdString()) : "";
    if (!writer.empty()) {
        f.log(QStringLiteral("no recording: ") + f.tempwavfile + QStringLiteral(" is being recorded into by ") +
              QString::fromStdString(writer));
        // Said in the window too, as a device that cannot record is: the
        // user sees why nothing records.
        show_message(f, QStringLiteral("不能开始录音：") + f.tempwavfile + QStringLiteral(" 正被另一个程序录音（") +
                            QString::fromStdString(writer) + QStringLiteral("）。"));
        return;
    }
    f.isRecording = true;
    QFile::remove(f.tempwavfile);
    f.FMicrophone = f.audio_input ? f.audio_input() : default_audio_input();

    if (f.FMicrophone) {
        try {
            f.FMicrophone->setOutputLocation(mp3file);
            f.FMicrophone->record();
            f.cmdrecord->setText(f.recording);
            enable_timer(f.Timermp3, true);
        } catch (const std::exception& e) {
            show_message(f, QStringLiteral("设备不识别或不支持。") + QString::fromUtf8(e.what()));
            f.isRecording = false;
        }
        return;
    }

    if (build == Build::Windows) {
        show_message(f, QStringLiteral("没有可用的麦克风。"));
        f.isRecording = false;
        return;
    }

    // Linux without an input: a background ffmpeg records straight into the mp3.
    f.cmdrecord->setText(f.recording);
    enable_timer(f.Timermp3, true);
    f.KillProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
    f.tempmp3file = recorder_mp3_file(f, f.mp4folder, f.file_time_stamp());
    const QString line = recorder_line(f.tempmp3file);
    try {
        f.RunProg(line, ProgRole::Recorder);
        f.log_stamped(line);
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    f.PDelay(300);
}

void record_end(Tfrmmain& f, Build build)
{
    if (!f.isRecording) {
        f.log(QStringLiteral("不是录音状态，不必停止操作"));
        // The latest request wins: a start that waits for a running stop is dropped.
        f.deferred_recordbegin.reset();
        return;
    }
    f.isRecording = false;
    f.cmdencoder->setEnabled(true);
    set_tag(f.Timermp3, 0);
    f.log_stamped(QStringLiteral("Stop Mp3Recording."));
    QString name = f.mp4folder + f.file_time_stamp();

    if (build == Build::Windows) {
        if (!f.FMicrophone)
            return;
        // An input that gave up by itself is stopped all the same: that
        // completes its file, which still holds what was recorded.
        try {
            f.FMicrophone->stop();
            f.cmdrecord->setText(f.recordstr);
            enable_timer(f.Timermp3, false);
            name = take_recording_name(f, name + QStringLiteral(".mp3"));
            run_conversion(f, Build::Windows, name);
            f.log(QStringLiteral("录音结束，生成文件：") + name);
        } catch (const std::exception& e) {
            show_message(f, QStringLiteral("设备不识别或不支持。") + QString::fromUtf8(e.what()));
        }
        return;
    }

    // Linux: the clock stops before the wait, and ticks and starts that come in
    // during it wait for the stop to finish.
    f.recording_stop_running = true;
    enable_timer(f.Timermp3, false);
    f.PDelay(100);
    bool captured = false;
    if (f.FMicrophone) {   // also when it gave up by itself, as above
        try {
            f.FMicrophone->stop();
            captured = true;
        } catch (const std::exception& e) {
            show_message(f, QStringLiteral("设备不识别或不支持。") + QString::fromUtf8(e.what()));
        }
    }
    f.cmdrecord->setText(f.recordstr);
    enable_timer(f.Timermp3, false);
    f.StopProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
    if (captured) {
        // Made into an mp3 as the Windows build does, so the next recording,
        // which deletes the capture file, cannot lose this one.
        name = take_recording_name(f, name + QStringLiteral(".mp3"));
        run_conversion(f, Build::Linux, name);
        f.log(QStringLiteral("录音结束，生成文件：") + name);
    }
    f.recording_stop_running = false;
    if (f.deferred_recordbegin) {
        const QString mp3file = *f.deferred_recordbegin;
        f.deferred_recordbegin.reset();
        record_begin(f, build, mp3file);
    }
}

void record_end_now(Tfrmmain& f, Build build)
{
    // A Linux stop that waits in its pause has already cleared isRecording
    // but not yet finished the capture: this finishes it instead.
    const bool running = f.isRecording;
    if (!running && !f.recording_stop_running)
        return;
    f.deferred_recordbegin.reset();
    if (running) {
        f.isRecording = false;
        f.cmdencoder->setEnabled(true);
        set_tag(f.Timermp3, 0);
        f.log_stamped(QStringLiteral("Stop Mp3Recording."));
    }
    enable_timer(f.Timermp3, false);
    f.cmdrecord->setText(f.recordstr);
    const QString stamp = f.file_time_stamp();
    // Taken from the window, so that the waiting stop finds no capture left
    // to finish and makes no second mp3 of it.
    const std::unique_ptr<RecordingState> capture = std::move(f.FMicrophone);
    if (capture) {
        try {
            if (f.exiting())
                capture->stop_at_exit();
            else
                capture->stop();
            const QString name = take_recording_name(f, f.mp4folder + stamp + QStringLiteral(".mp3"));
            run_conversion(f, build, name);
            f.log(QStringLiteral("录音结束，生成文件：") + name);
        } catch (const std::exception& e) {
            print_error_line(e);
        }
    }
    if (build == Build::Linux)
        f.StopProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
}

// ---- the window's handlers --------------------------------------------------------

void Tfrmmain::cmdrecordClick(QObject*)
{
    const Sender me{myguid.toStdString(), classname.toStdString(), myname.toStdString()};
    // A student's click changes no other button: its shut-down button is hidden anyway.
    if (cmdrecord->text() == recordstr) {
        log(QStringLiteral("开始录音..."));
        mp3recordbegin(tempwavfile);
        if (idteacher)
            sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderBegin, me)));
    } else {
        mp3recordend();
        if (idteacher)
            sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderEnd, me)));
    }
}

void Tfrmmain::mp3recordbegin(const QString& mp3file) { record_begin(*this, this_build, mp3file); }

void Tfrmmain::mp3recordend() { record_end(*this, this_build); }

void Tfrmmain::Timermp3Timer(QObject*)
{
    if (recording_stop_running)
        return;   // a stopping recording owns the buttons until it has finished
    const qint64 n = tag(Timermp3) + 1;
    set_tag(Timermp3, n);
    const QString clock = QString::fromStdString(clock_text(n));
    if (isRecording) {
        cmdrecord->setText(clock);
        cmdencoder->setEnabled(false);
        return;
    }
    // The timer runs for a demonstration.
    cmdrecord->setEnabled(false);
    if (idrecordmp4) {
        cmdencoder->setText(QStringLiteral("录/演 ") + clock);
        if (is_onbroading_tick(n))
            sendbroading();
    } else {
        cmdencoder->setText(QStringLiteral("演示 ") + clock);
    }
}
