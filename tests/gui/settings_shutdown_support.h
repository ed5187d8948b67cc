#pragma once
// Helpers for the settings, shut-down and help tests: driving modal dialogs
// and message boxes from inside their own modal loops, and a main window that
// sends nothing and runs nothing.
#include "app/context.h"
#include "platform/process.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Runs `act` on the next modal widget of type T once its loop runs. Polls the
// event loop (no clock involved); gives up after many turns so a test that
// never opens the dialog fails instead of hanging.
template <class T>
void when_modal(std::function<void(T*)> act, int turns = 2000)
{
    QTimer::singleShot(0, qApp, [act, turns] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            act(w);
            return;
        }
        if (turns > 0)
            when_modal<T>(act, turns - 1);
    });
}

// Closes the next message box with OK and keeps its text.
inline void close_next_message_box(std::shared_ptr<QStringList> texts)
{
    when_modal<QMessageBox>([texts](QMessageBox* box) {
        texts->append(box->text());
        box->accept();
    });
}

// A ProcessControl that only writes down what it was asked to do.
class RecordingProcesses : public ProcessControl {
public:
    std::vector<std::string> calls;
    void run(const std::string& line, ProgRole) override { calls.push_back("run " + line); }
    void stop(const std::string& name, ProgRole) override { calls.push_back("stop " + name); }
    void kill(const std::string& name, ProgRole) override { calls.push_back("kill " + name); }
    void open_document(const std::string& path) override { calls.push_back("open_document " + path); }
    void open_folder(const std::string& path) override { calls.push_back("open_folder " + path); }
};

// Everything a test needs to build a main window that sends nothing: its
// program lies in a temporary folder (so "config.json" is written there).
struct OfflineContext {
    QTemporaryDir dir;
    std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
    MainContext context() const
    {
        MainContext c;
        c.argv0 = dir.path() + QStringLiteral("/orvanta");
        c.processes = processes;
        c.network = false;
        return c;
    }
    QString folder() const { return dir.path() + QLatin1Char('/'); }
};
