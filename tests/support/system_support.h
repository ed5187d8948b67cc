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

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
inline bool pump_until(const std::function<bool()>& done, int ms = 3000)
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
// `title`, waiting up to ten seconds for it; empty when none appeared.
inline QString wait_for_window(const QString& title)
{
    QString id;
    for (int i = 0; i < 100 && id.isEmpty(); ++i) {
        id = shell(QStringLiteral("xdotool search --name '") + title + QStringLiteral("' 2>/dev/null | head -1"));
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
