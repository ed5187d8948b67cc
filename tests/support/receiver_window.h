#pragma once
// A main window for the receiver's tests: a program folder of its own, a
// fixed clock and a stand-in for other programs that only records what it
// is asked to do.
#include "app/tfrmmain.h"
#include "core/messages.h"

#include <QDateTime>
#include <QDir>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class RecordingProcesses : public ProcessControl {
public:
    struct Call {
        std::string what;   // "run", "stop", "kill", "open", "folder"
        std::string arg;
        ProgRole role;
    };
    std::vector<Call> calls;

    void run(const std::string& line, ProgRole role) override { calls.push_back({"run", line, role}); }
    void stop(const std::string& name, ProgRole role) override { calls.push_back({"stop", name, role}); }
    void kill(const std::string& name, ProgRole role) override { calls.push_back({"kill", name, role}); }
    void open_document(const std::string& path) override { calls.push_back({"open", path, ProgRole::Other}); }
    void open_folder(const std::string& path) override { calls.push_back({"folder", path, ProgRole::Other}); }
};

struct ReceiverWindow {
    explicit ReceiverWindow(bool network)
    {
        MainContext ctx;
        ctx.argv0 = dir.filePath("orvanta");
        ctx.processes = processes;
        ctx.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        ctx.network = network;
        window = std::make_unique<Tfrmmain>(ctx);
    }

    Tfrmmain& w() { return *window; }

    // The log as lines.
    QStringList log() const { return window->Memodebug->toPlainText().split('\n'); }
    bool logged(const QString& line) const { return log().contains(line); }
    qsizetype count_logged(const QString& prefix) const
    {
        qsizetype n = 0;
        for (const auto& l : log())
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QString stamped(const QString& text) const { return window->date_time_text() + text; }

    // The text of a message of this kind as another machine sends it.
    static QByteArray message(MessageKind kind, const QString& guid, const QString& cls, const QString& name = "someone")
    {
        return QByteArray::fromStdString(build_message(kind, Sender{guid.toStdString(), cls.toStdString(), name.toStdString()}));
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
    std::unique_ptr<Tfrmmain> window;
};

inline const QString other_guid_a = "{11111111-2222-3333-4444-555555555555}";
inline const QString other_guid_b = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
