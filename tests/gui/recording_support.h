#pragma once
// Helpers for the recording and monitoring tests: a stand-in audio input, a
// catcher for message boxes, and readers for the log and the sent datagrams.
#include "app/tfrmmain.h"
#include "media/recording.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <stdexcept>

// What a stand-in audio input was asked to do.
struct MicrophoneLog {
    QStringList calls;          // "output <file>", "record", "stop"
    bool fail_record = false;
    bool fail_file = false;     // record() cannot make the capture file
    bool fail_stop = false;
    bool gives_up = false;      // reports not capturing although it was started
    int made = 0;               // inputs taken
};

class FakeMicrophone : public RecordingState {
public:
    explicit FakeMicrophone(std::shared_ptr<MicrophoneLog> log) : log_(std::move(log)) {}
    void setOutputLocation(const QString& file) override { log_->calls << "output " + file; }
    void record() override
    {
        log_->calls << "record";
        if (log_->fail_record)
            throw std::runtime_error("busy");
        if (log_->fail_file)
            throw CaptureFileError("Read-only file system");
        capturing_ = true;
    }
    void stop() override
    {
        log_->calls << "stop";
        if (log_->fail_stop)
            throw std::runtime_error("gone");
        capturing_ = false;
    }
    bool capturing() const override { return capturing_ && !log_->gives_up; }

private:
    std::shared_ptr<MicrophoneLog> log_;
    bool capturing_ = false;
};

// Installs the stand-in as the window's audio input (null: no input at all).
inline std::shared_ptr<MicrophoneLog> give_microphone(Tfrmmain& w, bool present = true)
{
    auto log = std::make_shared<MicrophoneLog>();
    w.audio_input = [log, present]() -> std::unique_ptr<RecordingState> {
        ++log->made;
        if (!present)
            return nullptr;
        return std::make_unique<FakeMicrophone>(log);
    };
    return log;
}

// Reads and closes the message boxes the window has opened. Boxes wait for
// nobody (the call that opened one has returned), so they are read where
// they are open: at each look, and while events run.
class MessageBoxCatcher {
public:
    MessageBoxCatcher()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { take_open_boxes(); });
        timer_.start();
    }
    // Every box seen so far, in the order they opened.
    QStringList texts()
    {
        take_open_boxes();
        return texts_;
    }

private:
    void take_open_boxes()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                texts_ << box->text();
                box->done(QMessageBox::Ok);
            }
    }
    QStringList texts_;
    QTimer timer_;
};

inline QStringList log_lines(const Tfrmmain& w) { return w.Memodebug->toPlainText().split('\n'); }

// A whole log line, or a time-stamped one (text at its end).
inline bool logged(const Tfrmmain& w, const QString& line, bool stamped = false)
{
    for (const QString& l : log_lines(w))
        if (stamped ? (l.endsWith(line) && l.size() > line.size()) : l == line)
            return true;
    return false;
}

// How many datagrams were sent with this "cmd".
inline int sent_with_cmd(const QList<SentDatagram>& sent, const char* cmd)
{
    const QByteArray needle = QByteArray("\"cmd\":\"") + cmd + "\"";
    int n = 0;
    for (const SentDatagram& d : sent)
        n += d.payload.contains(needle) ? 1 : 0;
    return n;
}

inline void touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("old capture");
}
