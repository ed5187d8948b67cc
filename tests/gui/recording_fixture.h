#pragma once
// What the recording tests share: a window whose clock the test sets, the
// calls and messages it made, and capture and mp3 files as a recording
// leaves them.
#include "main_window_fixture.h"
#include "recording_support.h"
#include "core/command_lines.h"
#include "core/wav_writer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>

// A window whose clock the test sets.
struct RecordingFixture : MainWindowFixture {
    std::shared_ptr<QDateTime> clock = std::make_shared<QDateTime>(QDate(2024, 6, 30), QTime(14, 5, 9));
    Tfrmmain& w;

    RecordingFixture() : w(make([this](MainContext& c) { c.now = [clock = clock] { return *clock; }; }))
    {
        processes->calls.clear();
    }

    const std::vector<ProcessCall>& calls() const { return processes->calls; }

    // A recordings folder `name` in the test's own folder, with its delimiter.
    QString recordings(const QString& name) const
    {
        QDir().mkpath(folder() + name);
        return folder() + name + "/";
    }
};

inline ProcessCall run(const std::string& line, ProgRole role) { return {"run", line, role}; }

inline std::vector<ProcessCall> conversions(const std::vector<ProcessCall>& calls)
{
    std::vector<ProcessCall> found;
    for (const ProcessCall& c : calls)
        if (c.op == "run")
            found.push_back(c);
    return found;
}

inline QString conversion_of(Build build, const QString& mp3)
{
    if (build == Build::Windows)
        return QString::fromStdString(mp3_conversion_command_line("recordfile.wav", mp3.toStdString()));
    return "ffmpeg -i recordfile.wav -codec:a libmp3lame -qscale:a 3 -f mp3 \"" + mp3 + "\"";
}

// The "cmd" of each message the window sent, one entry per message: every
// message goes out as three copies in a row.
inline QStringList sent_commands(const QList<SentDatagram>& sent)
{
    QStringList cmds;
    for (qsizetype i = 0; i < sent.size(); i += 3) {
        const QByteArray& payload = sent[i].payload;
        const qsizetype at = payload.indexOf("\"cmd\":\"");
        const qsizetype from = at + 7;
        cmds << (at < 0 ? QString() : QString::fromUtf8(payload.mid(from, payload.indexOf('"', from) - from)));
    }
    if (sent.size() % 3 != 0)
        cmds << "(a message with fewer than three copies)";
    return cmds;
}

// A WAVE file of `seconds` of silence at 8000 Hz, as a capture leaves it.
inline void write_capture(const QString& path, double seconds)
{
    WavWriter w;
    ASSERT_TRUE(w.open(QFile::encodeName(path).toStdString(), {8000, 1, 16, false}));
    const std::string samples(std::size_t(seconds * 8000) * 2, '\0');
    ASSERT_TRUE(w.write(samples.data(), samples.size()));
    ASSERT_TRUE(w.close());
}

// An mp3 file of whole frames lasting at least `seconds` (MPEG 2.5 at 8000
// Hz: 72-byte frames of 0.072 s).
inline void write_mp3(const QString& path, double seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray frame = QByteArray("\xFF\xE3\x18\x00", 4) + QByteArray(68, '\0');
    for (double at = 0; at < seconds; at += 0.072)
        f.write(frame);
}

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The texts of the message boxes open now, left open.
inline QStringList open_box_texts()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            texts << box->text();
    return texts;
}
