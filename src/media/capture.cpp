// The default audio input, written as a WAV file: the capture of a sound
// recording.
#include "media/capture.h"

#include "core/wav_writer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <stdexcept>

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
