// Sound recording and the elapsed-time clock of the record and demonstration
// buttons.
#include "media/recording.h"

#include "app/tfrmmain.h"
#include "core/audio_length.h"
#include "core/capture_file.h"
#include "core/clock_text.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "core/messages.h"
#include "core/recording_names.h"
#include "core/wav_writer.h"
#include "platform/close_requests.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QApplication>
#include <QAudioSource>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// ---- the default audio input, written as a WAV file ----------------------------

namespace {

// Hands what the audio input delivers to the WAV writer. A write that fails
// (the disk is full) is told to the capture's owner once, from the event
// loop: the capture ends there, not inside the audio input's own call.
class WavSink : public QIODevice {
public:
    WavSink(WavWriter& writer, RecordingState& capture) : writer_(writer), capture_(capture) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Once the file cannot take more, what arrives until the recording has
    // ended is let go of as if written: the sound system is not told of an
    // error of ours (its input, torn down in the middle of its error
    // handling, left its main loop to abort the program at its exit).
    qint64 writeData(const char* data, qint64 size) override
    {
        if (told_ || writer_.write(data, static_cast<std::size_t>(size)))
            return size;
        told_ = true;
        const QString why = QString::fromStdString(writer_.error());
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                if (capture_.failed)
                    capture_.failed(why);
            },
            Qt::QueuedConnection);
        return size;
    }

private:
    WavWriter& writer_;
    RecordingState& capture_;
    bool told_ = false;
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
            throw CaptureFileError(writer_.error());
        sink_ = std::make_unique<WavSink>(writer_, *this);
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
            throw CaptureFileError(writer_.error());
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
            throw CaptureFileError(writer_.error());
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

// Said in a box that waits for nobody: a student's machine that cannot
// record goes on obeying its class ("on", "shutdown") with the box open.
// One box says why recordings do not start or stop (each "recorderbegin"
// of a lesson would say it again), one why conversions failed.
enum class BoxCause { Recording, Conversion };

void show_message(Tfrmmain& f, const QString& text, BoxCause cause = BoxCause::Recording)
{
    tell_user(&f, cause == BoxCause::Recording ? QStringLiteral("recording") : QStringLiteral("conversion"),
              QApplication::applicationName(), text);
}

// What the window says when the capture of `file` could not start or stop:
// a file that cannot be written is not a fault of the sound device.
QString capture_error_text(const QString& file, const std::exception& e)
{
    if (dynamic_cast<const CaptureFileError*>(&e))
        return QStringLiteral("录音文件不可写：") + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) +
               QStringLiteral("（") + QString::fromUtf8(e.what()) + QStringLiteral("）");
    return QStringLiteral("设备不识别或不支持。") + QString::fromUtf8(e.what());
}

// A timer is switched on only when it is off, so a running clock keeps its beat.
void enable_timer(QTimer* t, bool on)
{
    if (on && !t->isActive())
        t->start();
    else if (!on)
        t->stop();
}


// The record button's caption once this machine's own recording has ended:
// on a teacher whose class still records because of it, the caption of a
// running recording, for the next click ends the class's recording.
QString idle_record_caption(const Tfrmmain& f)
{
    return f.idteacher && f.class_recording ? f.recording : f.recordstr;
}

std::string u8(const QString& s) { return s.toStdString(); }

// How often the window looks whether a conversion has ended.
constexpr int conversion_look_ms = 500;
// How long the program follows its conversions at most once its window has
// gone: a 45-minute lesson's recording takes minutes to convert on an old
// classroom PC (a shut-down waits as long).
constexpr int follow_conversions_ms = 30 * 60 * 1000;

}  // namespace

// The mp3 file a recording is made into: `name` when it is free; when a file
// of that name exists or a conversion of this run is about to write it (two
// recordings within one second), the same name with a counter before its
// ".mp3". The name is this run's from now on.
QString kept_name_for(const Tfrmmain& f, const QString& mp3)
{
    return QString::fromStdString(kept_capture_name(u8(f.tempwavfile), u8(mp3)));
}

QString take_recording_name(Tfrmmain& f, const QString& name)
{
    // The capture kept for it must not take the place of one kept before.
    const std::string free_name = free_file_name(u8(name), [&f](const std::string& candidate) {
        const QString n = QString::fromStdString(candidate);
        return f.recording_names.count(n) > 0 || QFile::exists(n) || QFile::exists(kept_name_for(f, n));
    });
    const QString taken = QString::fromStdString(free_name);
    f.recording_names.insert(taken);
    return taken;
}

namespace {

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

// The conversion of the capture file `wav` into the mp3 file `name`. The
// Linux build quotes both for the shell; the conversion is not waited for.
QString conversion_line(Build build, const QString& wav, const QString& name)
{
    if (build == Build::Windows)
        return QString::fromStdString(mp3_conversion_command_line(u8(wav), u8(name)));
    return QString::fromStdString("ffmpeg -i " + shell_word(u8(wav)) + " -codec:a libmp3lame -qscale:a 3 -f mp3 " +
                                  quoted_file_name(Build::Linux, u8(name)));
}

std::filesystem::path fs_path(const QString& name)
{
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

// The length of the sound in a WAV (`mp3` false) or mp3 file.
std::optional<double> file_seconds(const QString& name, bool mp3)
{
    std::ifstream in(fs_path(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    return mp3 ? mp3_seconds(in) : wav_seconds(in);
}

// Makes the capture file into the mp3 `name`. Until the mp3 is known to be
// made, the capture is also kept under a name of its own (keep_capture):
// the next recording writes the capture file anew at once, and a
// conversion that fails (its folder gone or read-only, a full disk) must
// not take the lesson with it. The conversion reads the kept name, so no
// later recording ever writes into what it reads.
// It is started even while the window closes: a recording ended by closing
// is made into its mp3 all the same, and the program follows the
// conversion to its end after the window has gone
// (follow_conversions_without_window).
void convert_recording(Tfrmmain& f, Build build, const QString& name)
{
    if (!f.context.processes)
        return;
    Tfrmmain::PendingConversion c;
    c.mp3 = name;
    c.capture_seconds = file_seconds(f.tempwavfile, false).value_or(-1);
    const QString kept = kept_name_for(f, name);
    if (keep_capture(build, fs_path(f.tempwavfile), fs_path(kept)))
        c.kept = kept;
    const QString source = c.kept.isEmpty() ? f.tempwavfile : c.kept;
    try {
        c.id = f.context.processes->start_conversion(u8(conversion_line(build, source, name)));
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    f.pending_conversions.push_back(c);
    learn_conversion_ends(f);
}

// Whether an ended conversion made its mp3: it ended with success (or its
// end is unknown) and the mp3 holds the whole capture. A full disk cuts
// the mp3 short while the conversion may still end with success. Whatever
// the capture's length (it may be unknown), an mp3 that is missing or
// holds no sound was not made.
bool mp3_made(const Tfrmmain::PendingConversion& c, ProcessControl::ConversionEnd end)
{
    using End = ProcessControl::ConversionEnd;
    if (end == End::Failed)
        return false;
    const std::optional<double> seconds = file_seconds(c.mp3, true);
    if (!seconds || *seconds <= 0)
        return false;
    return c.capture_seconds < 0 || mp3_holds_capture(*seconds, c.capture_seconds);
}

// Captures kept for conversions that made their mp3 after all while no
// window of this program was there to learn it (it had closed): let go of
// once their mp3 holds them. A capture whose mp3 is missing or short stays,
// and so does one this run has said it keeps.
void let_go_of_converted_captures(Tfrmmain& f)
{
    const QFileInfo capture(f.tempwavfile);
    const QString stem = capture.completeBaseName();
    const QString extension = capture.suffix().isEmpty() ? QString() : "." + capture.suffix();
    for (const QFileInfo& kept :
         capture.absoluteDir().entryInfoList({stem + "_*" + extension}, QDir::Files | QDir::Hidden)) {
        const std::string mp3_stem = kept_capture_mp3_stem(u8(f.tempwavfile), u8(kept.fileName()));
        if (mp3_stem.empty())
            continue;
        const QString mp3 = f.mp4folder + QString::fromStdString(mp3_stem) + QStringLiteral(".mp3");
        const bool pending = std::any_of(f.pending_conversions.begin(), f.pending_conversions.end(),
                                         [&](const Tfrmmain::PendingConversion& c) { return c.mp3 == mp3; });
        if (pending || f.kept_captures.count(kept.absoluteFilePath()) > 0)
            continue;   // still needed, or kept as the log says
        const std::optional<double> captured = file_seconds(kept.filePath(), false);
        const std::optional<double> converted = file_seconds(mp3, true);
        if (captured && converted && mp3_holds_capture(*converted, *captured))
            QFile::remove(kept.filePath());
    }
}

// The folder the recordings are written into: mp4folder is put in front of
// their file names as it is (empty: the current directory).
QString recordings_folder(const Tfrmmain& f)
{
    if (f.mp4folder.isEmpty())
        return QDir::currentPath();
    return QFileInfo(QDir::fromNativeSeparators(f.mp4folder) + QStringLiteral("x")).absolutePath();
}

}  // namespace

bool recordings_folder_writable(const Tfrmmain& f, QString* folder)
{
    const QString where = recordings_folder(f);
    if (folder)
        *folder = QDir::toNativeSeparators(where);
    // Tried by making a file there, as the recording will.
    QTemporaryFile probe(where + QStringLiteral("/.orvanta-XXXXXX"));
    return QFileInfo(where).isDir() && probe.open();
}

namespace {

// A recording whose mp3 could not be written is not started: the window
// says why.
bool sound_folder_writable(Tfrmmain& f)
{
    QString folder;
    if (recordings_folder_writable(f, &folder))
        return true;
    const QString text = QStringLiteral("录音文件夹不可写：") + folder;
    f.log(text);
    show_message(f, text);
    return false;
}

// The capture could no longer write its file: the recording ends as its
// stop ends it, and what was captured is made into its mp3.
void capture_failed(Tfrmmain& f, Build build, const RecordingState* capture, const QString& why)
{
    if (f.FMicrophone.get() != capture || !f.isRecording)
        return;   // already ended
    const QString text = QStringLiteral("录音文件写入失败，录音已停止：") + why;
    f.log(text);
    record_end(f, build);
    show_message(f, text);
}

// Once a shut-down is under way no recording starts: the machine is
// powering off, and a recording started now would be cut by it.
bool refused_for_shutdown(Tfrmmain& f)
{
    if (!f.shutting_down)
        return false;
    f.log(QStringLiteral("shutdown under way: no recording started"));
    return true;
}

// Whether a conversion of this run still reads the capture file itself:
// its capture could not be kept under a name of its own (the kept name was
// taken, the file system could neither link nor rename it), and a start
// that wrote the capture file anew would write into what it converts.
bool conversion_reads_capture_file(const Tfrmmain& f)
{
    return std::any_of(f.pending_conversions.begin(), f.pending_conversions.end(),
                       [](const Tfrmmain::PendingConversion& c) { return c.kept.isEmpty(); });
}

// A conversion whose end has been learned, and whether it made its mp3.
struct EndedConversion {
    PendingConversion conversion;
    bool made = false;
};

// Takes the conversions that have ended off `pending`; the capture kept for
// one that made its mp3 is let go of.
std::vector<EndedConversion> take_ended_conversions(ProcessControl* processes, std::vector<PendingConversion>& pending)
{
    using End = ProcessControl::ConversionEnd;
    std::vector<EndedConversion> ended;
    for (auto it = pending.begin(); it != pending.end();) {
        End end = End::Unknown;
        try {
            if (processes)
                end = processes->conversion_end(it->id);
        } catch (const std::exception& e) {
            print_error_line(e);
        }
        if (end == End::Running) {
            ++it;
            continue;
        }
        EndedConversion e{*it, mp3_made(*it, end)};
        it = pending.erase(it);
        if (e.made && !e.conversion.kept.isEmpty())
            QFile::remove(e.conversion.kept);
        ended.push_back(e);
    }
    return ended;
}

QString made_line(const QString& mp3) { return QStringLiteral("录音结束，生成文件：") + mp3; }

QString failed_line(const QString& mp3, const QString& kept_file)
{
    return QStringLiteral("录音转换失败：") + mp3 + QStringLiteral("，录音保留在：") + QDir::toNativeSeparators(kept_file);
}

}  // namespace

void learn_conversion_ends(Tfrmmain& f)
{
    for (const EndedConversion& ended : take_ended_conversions(f.context.processes.get(), f.pending_conversions)) {
        const PendingConversion& c = ended.conversion;
        if (ended.made) {
            f.log(made_line(c.mp3));
            continue;
        }
        QString kept = c.kept;
        if (kept.isEmpty()) {
            // Nothing has written the capture file anew yet: no start
            // frees it while a conversion of this run reads it, and a start
            // learns that conversion's end first.
            const QString name = kept_name_for(f, c.mp3);
            if (QFile::rename(f.tempwavfile, name))
                kept = name;
        }
        const QString kept_file = QFileInfo(kept.isEmpty() ? f.tempwavfile : kept).absoluteFilePath();
        if (!kept.isEmpty())
            f.kept_captures.insert(kept_file);
        const QString failed = failed_line(c.mp3, kept_file);
        f.log(failed);
        // Said in the window too: the lesson's sound is only in the kept
        // capture until somebody makes its mp3.
        if (!f.closing())
            show_message(f, failed, BoxCause::Conversion);
    }
    auto& pending = f.pending_conversions;
    if (pending.empty() || f.closing()) {
        // Once the window closes, the program follows what is left after the
        // window has gone (follow_conversions_without_window).
        if (f.Timerconversions)
            f.Timerconversions->stop();
        return;
    }
    if (!f.Timerconversions) {
        f.Timerconversions = new QTimer(&f);
        f.Timerconversions->setInterval(conversion_look_ms);
        QObject::connect(f.Timerconversions, &QTimer::timeout, &f, [&f] { learn_conversion_ends(f); });
    }
    if (!f.Timerconversions->isActive())
        f.Timerconversions->start();
}

ConversionsLeft take_conversions_left(Tfrmmain& f)
{
    ConversionsLeft left;
    left.pending = std::move(f.pending_conversions);
    f.pending_conversions.clear();
    left.capture = f.tempwavfile;
    return left;
}

void follow_conversions_without_window(ProcessControl& processes, ConversionsLeft left)
{
    const auto say = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    const auto bound = std::chrono::milliseconds(follow_conversions_ms);
    const auto since = std::chrono::steady_clock::now();
    auto& pending = left.pending;
    while (!pending.empty()) {
        for (const EndedConversion& ended : take_ended_conversions(&processes, pending)) {
            const PendingConversion& c = ended.conversion;
            // The capture file itself is not renamed now: another run may
            // already record into it.
            say(ended.made ? made_line(c.mp3)
                           : failed_line(c.mp3, QFileInfo(c.kept.isEmpty() ? left.capture : c.kept).absoluteFilePath()));
        }
        if (pending.empty() || std::chrono::steady_clock::now() - since >= bound)
            break;
        if (close_requested_within(conversion_look_ms)) {
            for (const PendingConversion& c : pending)
                say(QStringLiteral("conversion of ") + c.mp3 + QStringLiteral(" still running when the program was ended"));
            return;
        }
    }
    for (const PendingConversion& c : pending)
        say(QStringLiteral("conversion of ") + c.mp3 + QStringLiteral(" still running after ") +
            QString::number(follow_conversions_ms / 1000) + QStringLiteral(" s"));
}

void record_begin(Tfrmmain& f, Build build, const QString& mp3file)
{
    if (refused_for_shutdown(f))
        return;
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
    if (already_recording() || !sound_folder_writable(f))
        return;
    // Conversions that have ended are learned first: one that failed keeps
    // its capture before the capture file is written anew. A conversion
    // still running reads its own kept copy, so the start does not wait
    // for it, whichever run started it.
    learn_conversion_ends(f);
    let_go_of_converted_captures(f);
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
    // A capture file still read (by a conversion of this run that has no
    // kept copy, or on Windows by a program that holds it) must not be
    // written anew: that would change what is being made into an mp3. A
    // folder that cannot be written is said as such: waiting cannot help.
    const FreedCapture freed = conversion_reads_capture_file(f)
                                   ? FreedCapture{FreedCapture::Outcome::Held, {}}
                                   : free_capture_file(fs_path(f.tempwavfile));
    if (freed.outcome == FreedCapture::Outcome::NotWritable) {
        const CaptureFileError why(freed.reason);
        const QString text = capture_error_text(f.tempwavfile, why);
        f.log(text);
        show_message(f, text);
        return;
    }
    if (freed.outcome == FreedCapture::Outcome::Held) {
        f.log(QStringLiteral("no recording: ") + f.tempwavfile + QStringLiteral(" cannot be deleted"));
        show_message(f, QStringLiteral("不能开始录音：") + f.tempwavfile +
                            QStringLiteral(" 无法删除，它可能仍在被转换成 mp3。请稍后再试。"));
        return;
    }
    f.isRecording = true;
    f.FMicrophone = f.audio_input ? f.audio_input() : default_audio_input();

    if (f.FMicrophone) {
        f.FMicrophone->failed = [&f, build, capture = f.FMicrophone.get()](const QString& why) {
            capture_failed(f, build, capture, why);
        };
        try {
            f.FMicrophone->setOutputLocation(mp3file);
            f.FMicrophone->record();
            f.cmdrecord->setText(f.recording);
            enable_timer(f.Timermp3, true);
        } catch (const std::exception& e) {
            show_message(f, capture_error_text(mp3file, e));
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
    f.recording_for_class = false;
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
            f.cmdrecord->setText(idle_record_caption(f));
            enable_timer(f.Timermp3, false);
            name = take_recording_name(f, name + QStringLiteral(".mp3"));
            convert_recording(f, Build::Windows, name);
        } catch (const std::exception& e) {
            show_message(f, capture_error_text(f.tempwavfile, e));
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
            show_message(f, capture_error_text(f.tempwavfile, e));
        }
    }
    f.cmdrecord->setText(idle_record_caption(f));
    enable_timer(f.Timermp3, false);
    f.StopProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
    if (captured) {
        // Made into an mp3 as the Windows build does, so the next recording,
        // which deletes the capture file, cannot lose this one.
        name = take_recording_name(f, name + QStringLiteral(".mp3"));
        convert_recording(f, Build::Linux, name);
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
    f.recording_for_class = false;
    if (running) {
        f.isRecording = false;
        f.cmdencoder->setEnabled(true);
        set_tag(f.Timermp3, 0);
        f.log_stamped(QStringLiteral("Stop Mp3Recording."));
    }
    enable_timer(f.Timermp3, false);
    f.cmdrecord->setText(idle_record_caption(f));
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
            convert_recording(f, build, name);
        } catch (const std::exception& e) {
            print_error_line(e);
        }
    }
    if (build == Build::Linux)
        f.StopProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
}

void end_class_recording(Tfrmmain& f)
{
    if (!f.class_recording)
        return;
    if (f.isRecording)
        f.mp3recordend();
    const Sender me{f.myguid.toStdString(), f.classname.toStdString(), f.myname.toStdString()};
    f.sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderEnd, me)));
    class_recording_ended(f);
}

void class_recording_ended(Tfrmmain& f)
{
    // Nothing of the class's recording is left to end: a button that said
    // so while this machine itself records nothing goes back to idle.
    if (!f.isRecording && f.cmdrecord->text() == f.recording)
        f.cmdrecord->setText(f.recordstr);
}

// ---- the window's handlers --------------------------------------------------------

void Tfrmmain::cmdrecordClick(QObject*)
{
    // A start or a stop may wait (the recorder's start, the Linux stop's
    // pause), and clicks are handled during that wait. A click handled inside it would send its
    // message before the one of the click it interrupts, and the class would
    // end up recording while this button shows idle, or the other way round.
    // So it waits its turn: taken after the click under way, in order.
    if (record_click_running) {
        ++record_clicks_waiting;
        return;
    }
    struct ClickUnderWay {
        Tfrmmain& w;
        explicit ClickUnderWay(Tfrmmain& f) : w(f) { w.record_click_running = true; }
        ~ClickUnderWay()
        {
            w.record_click_running = false;
            w.record_clicks_waiting = 0;
        }
    } under_way(*this);

    for (;;) {
        const Sender me{myguid.toStdString(), classname.toStdString(), myname.toStdString()};
        // A student's click changes no other button: its shut-down button is hidden anyway.
        // A teacher's click after its "recorderbegin" ends the class's
        // recording, whether or not its own recording could start.
        if (cmdrecord->text() == recordstr && !(idteacher && class_recording)) {
            if (shutting_down) {
                // The machine is powering off: nothing is started, nor asked of the class.
                log(QStringLiteral("shutdown under way: no recording started"));
            } else {
                log(QStringLiteral("开始录音..."));
                mp3recordbegin(tempwavfile);
                // A shut-down that began while the start waited leaves the
                // class alone too: nothing here could end its recording later.
                if (idteacher && !shutting_down) {
                    sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderBegin, me)));
                    // The class records though this machine does not (its
                    // folder cannot be written, it has no input): the
                    // button shows that its next click ends that.
                    if (!isRecording && cmdrecord->text() == recordstr)
                        cmdrecord->setText(recording);
                }
            }
        } else {
            mp3recordend();
            if (idteacher) {
                sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderEnd, me)));
                class_recording_ended(*this);
            }
        }
        // Clicks on a closing window start nothing more.
        if (record_clicks_waiting == 0 || closing())
            return;
        --record_clicks_waiting;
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
    // The timer runs for a demonstration: its own mp4, not the setting, says
    // which clock it shows and whether late machines are called in.
    cmdrecord->setEnabled(false);
    if (demonstration_mp4) {
        cmdencoder->setText(QStringLiteral("录/演 ") + clock);
        if (is_onbroading_tick(n))
            sendbroading();
    } else {
        cmdencoder->setText(QStringLiteral("演示 ") + clock);
    }
}
