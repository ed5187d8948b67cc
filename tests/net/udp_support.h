#pragma once
// Helpers for tests with real UDP sockets (inside the sandbox only).
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QThread>
#include <QUdpSocket>
#include <functional>
#include <ostream>

#include "system_support.h"

#ifndef ORVANTA_QSTRING_PRINTTO
#define ORVANTA_QSTRING_PRINTTO
// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
#endif

struct Received {
    QByteArray data;
    QString peer;
};

// A plain listening socket that collects what reaches a port.
class Listener {
public:
    explicit Listener(quint16 port = 0)
    {
        ok = socket.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress);
    }
    quint16 port() const { return socket.localPort(); }
    // Reads everything that has arrived so far.
    QList<Received> take()
    {
        QList<Received> out;
        while (socket.hasPendingDatagrams()) {
            QByteArray data(qMax<qint64>(socket.pendingDatagramSize(), 0), Qt::Uninitialized);
            QHostAddress from;
            const qint64 n = socket.readDatagram(data.data(), data.size(), &from);
            if (n < 0)
                break;
            data.truncate(n);
            out.append({data, from.toString()});
        }
        return out;
    }
    // Waits until `count` datagrams have arrived, then a little more to see
    // that no further one follows.
    QList<Received> collect(int count, int settle_ms = 200)
    {
        QList<Received> all;
        pump_until([&] {
            all += take();
            return all.size() >= count;
        });
        pump_for(settle_ms);
        all += take();
        return all;
    }

    bool ok = false;
    QUdpSocket socket;
};

// Whether a datagram waits, not yet read, in one of the sockets of `server`
// (a UdpServer, whose sockets are its children).
inline bool datagram_waits_in(const QObject& server)
{
    for (const QUdpSocket* s : server.findChildren<QUdpSocket*>())
        if (const_cast<QUdpSocket*>(s)->hasPendingDatagrams())
            return true;
    return false;
}

// Sends one datagram from a fresh socket.
inline void send_raw(const QByteArray& data, quint16 port, const QHostAddress& to = QHostAddress::LocalHost)
{
    QUdpSocket s;
    s.writeDatagram(data, to, port);
}
