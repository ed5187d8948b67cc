#pragma once
// A main window for the receiver's tests (see MainWindowFixture), with a
// fixed clock and helpers to read its log and to write other machines'
// messages.
#include "core/messages.h"
#include "main_window_fixture.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QStringList>
#include <ostream>

#ifndef ORVANTA_QSTRING_PRINTTO
#define ORVANTA_QSTRING_PRINTTO
// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

struct ReceiverWindow : MainWindowFixture {
    explicit ReceiverWindow(bool network)
    {
        make([network](MainContext& c) {
            c.network = network;
            c.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        });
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
};

inline const QString other_guid_a = "{11111111-2222-3333-4444-555555555555}";
inline const QString other_guid_b = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
