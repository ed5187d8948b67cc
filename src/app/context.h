#pragma once
// What the main window is given from outside: the program path, the seam to
// other programs, the clock, and whether it may open sockets. Tests replace
// each of them.
#include "platform/process.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

struct SentDatagram {
    QString host;       // empty: broadcast
    quint16 port = 0;
    QByteArray payload;
};

struct MainContext {
    QString argv0;                                        // the program path as started
    std::shared_ptr<ProcessControl> processes;            // external programs
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // false: no socket is opened; every datagram the window would send is
    // appended to `sent` instead and the server counts as open.
    bool network = true;
    std::shared_ptr<QList<SentDatagram>> sent = std::make_shared<QList<SentDatagram>>();
};
