#pragma once
// Helpers for tests that drive real programs, sockets and X (sandbox only).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <functional>

#include <csignal>
#include <sys/types.h>

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
// The bound only ends a wait for what never comes: on a busy machine what
// comes may take many times as long as it does here, so it is generous.
inline bool pump_until(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for `ms`, the way the program's pauses do: handle
// pending events, sleep 10 ms, repeat.
inline void pump_for(int ms)
{
    for (int waited = 0; waited <= ms; waited += 10) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Runs a shell command line and returns its trimmed standard output.
inline QString shell(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The id of the first top-level window on the X display whose title holds
// `title`, once it is shown there (mapped, so clicks reach it), waiting up to
// a minute for it; empty when none appeared.
inline QString wait_for_window(const QString& title)
{
    QString id;
    QDeadlineTimer deadline(60000);
    while (id.isEmpty() && !deadline.hasExpired()) {
        id = shell(QStringLiteral("xdotool search --onlyvisible --name '") + title +
                   QStringLiteral("' 2>/dev/null | head -1"));
        if (id.isEmpty())
            QThread::msleep(100);
    }
    return id;
}

// A machine's program folder: a copy of the built program with its
// "config.json" beside it. False when either could not be made.
inline bool install_program(const QDir& dir, const QByteArray& config_json)
{
    if (!QFile::copy(QStringLiteral(ORVANTA_BIN_DIR "/orvanta"), dir.filePath(QStringLiteral("orvanta"))))
        return false;
    QFile cfg(dir.filePath(QStringLiteral("config.json")));
    return cfg.open(QIODevice::WriteOnly) && cfg.write(config_json) == config_json.size();
}

// Starts the program installed in `dir` (install_program) there, with these
// variables added to the test's environment, and waits for its window. False
// when it did not start or showed no window.
inline bool start_installed_program(QProcess& program, const QString& dir,
                                    const QList<QPair<QString, QString>>& variables = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        env.insert(name, value);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir);
    program.start(QDir(dir).filePath(QStringLiteral("orvanta")), {});
    return program.waitForStarted() && !wait_for_window(QStringLiteral("ArdenvaTamselQorin")).isEmpty();
}

// What ffprobe reads of a sound or video file: its format name and length;
// empty when it cannot read it.
struct Probe {
    QString format;
    double seconds = 0;
};

inline Probe probe(const QString& file)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=format_name,duration", "-of", "default=nw=1", file});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    Probe r;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("format_name="))
            r.format = line.mid(12);
        if (line.startsWith("duration="))
            r.seconds = line.mid(9).toDouble();
    }
    return r;
}

// The length of a PCM WAV file as its header gives it (0 when it is none).
inline double wav_seconds(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(44);
    if (h.size() < 44 || !h.startsWith("RIFF") || h.mid(36, 4) != "data")
        return 0;
    const auto u32 = [&h](int at) {
        return quint32(quint8(h[at])) | quint32(quint8(h[at + 1])) << 8 | quint32(quint8(h[at + 2])) << 16 |
               quint32(quint8(h[at + 3])) << 24;
    };
    const quint32 bytes_per_second = u32(28);
    return bytes_per_second ? double(u32(40)) / bytes_per_second : 0;
}

// How long a capture still being written is so far: the bytes after its
// header at the byte rate the header gives (0 when it is none yet).
inline double wav_seconds_so_far(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(44);
    if (h.size() < 44 || !h.startsWith("RIFF"))
        return 0;
    const quint32 bytes_per_second = quint32(quint8(h[28])) | quint32(quint8(h[29])) << 8 |
                                     quint32(quint8(h[30])) << 16 | quint32(quint8(h[31])) << 24;
    return bytes_per_second ? double(f.size() - 44) / bytes_per_second : 0;
}

// The live processes named `name` in the sandbox, by id. The sandbox's PID
// namespace holds only what the test started, whoever started it.
inline QStringList sandbox_processes(const QString& name)
{
    QStringList ids;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile comm("/proc/" + pid + "/comm");
        QFile stat("/proc/" + pid + "/stat");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name.toUtf8() ||
            !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        if (close > 0 && close + 2 < s.size() && s[close + 2] != 'Z')
            ids << pid;
    }
    return ids;
}

// True once the process has its own interrupt handler. A program started in
// the background begins with interrupts ignored; ffmpeg installs its handler
// a moment after it starts (a signal before then would be ignored), and only
// then can it be stopped.
inline bool catches_interrupt(pid_t pid)
{
    QFile status("/proc/" + QString::number(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
}
