#pragma once
// Builds a main window that opens no socket and runs no program: datagrams it
// would send land in `sent()`, commands in `processes->calls`. Its program
// path points into a fresh temporary folder, and the current directory is
// moved there for the seat files, so every test starts from a clean machine.
#include "app/tfrmmain.h"
#include "recording_processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

struct MainWindowFixture {
    QTemporaryDir dir;
    QString old_cwd = QDir::currentPath();
    std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
    std::unique_ptr<Tfrmmain> window;

    MainWindowFixture() { QDir::setCurrent(dir.path()); }
    ~MainWindowFixture()
    {
        window.reset();
        QDir::setCurrent(old_cwd);
    }

    QString folder() const { return dir.path() + "/"; }

    // Writes "config.json" beside the program before the window is made.
    void write_config(const QByteArray& bytes) const;

    Tfrmmain& make(std::function<void(MainContext&)> adjust = {});
    QList<SentDatagram>& sent() { return *window->context.sent; }
};

// Lets the event loop run as it does for a real window: posted layout
// requests, resizes, moves and focus changes are handled.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
