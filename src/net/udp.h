#pragma once
// The UDP server on the control port and the sending client.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

class QUdpSocket;

// The peer as the seat table keys it: dotted decimal for IPv4, also when the
// system reports an IPv4 sender in its IPv6-mapped form.
QString peer_text(const QHostAddress& address);

// Listens on one port on every IPv4 address and, where the system has IPv6,
// on every IPv6 address with a second, IPv6-only socket. The port is bound
// without address sharing, so a second program on this machine cannot bind
// it too.
//
// Delivery: every datagram is handed to the handler on the GUI thread, one at
// a time, in arrival order. While the handler runs, also while it waits with
// the event loop running (a pause, a message box), no further datagram is
// read: those wait in the system's socket buffer and are handled one by one
// after the handler has returned. Datagrams are handled as usual while other
// code (a click, a timer, a modal dialog) runs the event loop. An exception
// leaving the handler drops that datagram only.
class UdpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray& data, const QString& peer)>;

    explicit UdpServer(QObject* parent = nullptr);
    ~UdpServer() override;

    void set_handler(Handler handler) { handler_ = std::move(handler); }

    // Opens the listening sockets. False, with the system's reason in
    // `error`, when the IPv4 port cannot be bound; a failing IPv6 socket only
    // leaves the server IPv4-only.
    bool activate(quint16 port, QString* error = nullptr);
    void deactivate();
    bool is_active() const { return ipv4_ != nullptr; }
    bool listens_on_ipv6() const { return ipv6_ != nullptr; }
    // The bound port (the system's choice when activated with port 0).
    quint16 local_port() const;

    // True while the handler runs for a datagram.
    bool is_handling() const { return handling_; }

private:
    void on_ready_read(QUdpSocket* socket);
    void deliver_next();
    void deliver_from(QUdpSocket* socket);
    void schedule_delivery();
    QUdpSocket* socket_with_datagram() const;

    Handler handler_;
    QUdpSocket* ipv4_ = nullptr;
    QUdpSocket* ipv6_ = nullptr;
    bool handling_ = false;
    bool delivery_scheduled_ = false;
    bool prefer_ipv6_ = false;   // alternate between the sockets when both hold datagrams
};

// Sends datagrams from its own unbound socket: it does not depend on the
// server, so messages can leave before the server is open and after opening
// it failed. The socket is opened ("activated") on first use and stays open;
// an activation that failed is tried again by the next send.
class UdpClient : public QObject {
    Q_OBJECT
public:
    explicit UdpClient(QObject* parent = nullptr);
    ~UdpClient() override;

    bool is_active() const { return socket_ != nullptr; }
    // Opens the socket on any local IPv4 address with a port the system
    // chooses; false with the reason in `error` when that fails.
    bool activate(QString* error = nullptr);
    // The local address the socket is opened on (any IPv4 address unless a
    // caller needs one interface).
    void set_local_address(const QHostAddress& address) { local_address_ = address; }

    // Sends `data` as one datagram to `host` (dotted decimal; empty: the
    // broadcast address 255.255.255.255) on `port`, activating the socket if
    // needed. False with the reason in `error` when the datagram could not
    // be handed to the system.
    bool send_datagram(const QByteArray& data, const QString& host, quint16 port, QString* error = nullptr);

    // The local port of the open socket, 0 when not active.
    quint16 local_port() const;

private:
    QUdpSocket* socket_ = nullptr;
    QHostAddress local_address_{QHostAddress::AnyIPv4};
};
