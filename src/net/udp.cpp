#include "net/udp.h"

#include <QMetaObject>
#include <QPointer>
#include <QUdpSocket>
#include <QVariant>
#include <exception>

namespace {

// The system's receive buffer per listening socket. A handler may keep
// datagrams waiting for half a second or, behind a message box, much longer;
// a roomy buffer keeps a classroom's announcements from being dropped then.
constexpr int receive_buffer_bytes = 819200;

// Largest payload of one UDP datagram.
constexpr qint64 max_datagram_bytes = 65536;

} // namespace

QString peer_text(const QHostAddress& address)
{
    bool is_v4 = false;
    const quint32 v4 = address.toIPv4Address(&is_v4);
    if (is_v4)
        return QHostAddress(v4).toString();
    QHostAddress plain(address);
    plain.setScopeId(QString());
    return plain.toString();
}

// ---- UdpServer --------------------------------------------------------------

UdpServer::UdpServer(QObject* parent) : QObject(parent) {}

UdpServer::~UdpServer() { deactivate(); }

bool UdpServer::activate(quint16 port, QString* error)
{
    deactivate();

    auto* v4 = new QUdpSocket(this);
    // No ShareAddress and no ReuseAddressHint: on Linux either would set
    // SO_REUSEADDR and let a second instance bind the same port.
    if (!v4->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
        if (error)
            *error = v4->errorString();
        delete v4;
        return false;
    }
    v4->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(receive_buffer_bytes));
    ipv4_ = v4;
    connect(ipv4_, &QUdpSocket::readyRead, this, [this] { on_ready_read(ipv4_); });

    // AnyIPv6 binds IPv6-only, so IPv4 senders keep arriving on the IPv4
    // socket with their plain addresses. Without IPv6 we simply do without.
    auto* v6 = new QUdpSocket(this);
    if (v6->bind(QHostAddress::AnyIPv6, local_port(), QAbstractSocket::DontShareAddress)) {
        v6->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(receive_buffer_bytes));
        ipv6_ = v6;
        connect(ipv6_, &QUdpSocket::readyRead, this, [this] { on_ready_read(ipv6_); });
    } else {
        delete v6;
    }

    // Datagrams may already be waiting.
    schedule_delivery();
    return true;
}

void UdpServer::deactivate()
{
    // Deleted later: this may run inside the handler, below a socket's
    // own signal.
    for (QUdpSocket** s : {&ipv4_, &ipv6_}) {
        if (*s) {
            (*s)->disconnect(this);
            (*s)->close();
            (*s)->deleteLater();
            *s = nullptr;
        }
    }
}

quint16 UdpServer::local_port() const { return ipv4_ ? ipv4_->localPort() : 0; }

QUdpSocket* UdpServer::socket_with_datagram() const
{
    QUdpSocket* first = prefer_ipv6_ ? ipv6_ : ipv4_;
    QUdpSocket* second = prefer_ipv6_ ? ipv4_ : ipv6_;
    if (first && first->hasPendingDatagrams())
        return first;
    if (second && second->hasPendingDatagrams())
        return second;
    return nullptr;
}

void UdpServer::schedule_delivery()
{
    if (delivery_scheduled_)
        return;
    delivery_scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            delivery_scheduled_ = false;
            deliver_next();
        },
        Qt::QueuedConnection);
}

void UdpServer::on_ready_read(QUdpSocket* socket)
{
    // During a handling the datagram stays in the socket; it is taken up
    // when the handler has returned.
    if (handling_ || !socket)
        return;
    // Read even when the datagram was already taken by a queued delivery:
    // Qt reports a socket's next datagram only after a read that follows
    // its readyRead, so every readyRead outside a handling ends in a read.
    deliver_from(socket);
}

void UdpServer::deliver_next()
{
    if (handling_)
        return;
    if (QUdpSocket* socket = socket_with_datagram())
        deliver_from(socket);
}

void UdpServer::deliver_from(QUdpSocket* socket)
{
    if (ipv6_)
        prefer_ipv6_ = (socket == ipv4_);

    QByteArray data(max_datagram_bytes, Qt::Uninitialized);
    QHostAddress sender;
    const qint64 got = socket->readDatagram(data.data(), data.size(), &sender);
    if (got < 0) {
        // Nothing there after all, or an error report queued on the socket.
        if (socket_with_datagram())
            schedule_delivery();
        return;
    }
    data.truncate(got);

    QPointer<UdpServer> alive(this);
    handling_ = true;
    try {
        if (handler_)
            handler_(data, peer_text(sender));
    } catch (const std::exception&) {
        // The datagram is dropped; the server goes on listening.
    } catch (...) {
    }
    if (!alive)
        return;
    handling_ = false;

    // Datagrams that arrived meanwhile: one per turn of the event loop, so
    // clicks and timers keep running under a stream of datagrams.
    if (socket_with_datagram())
        schedule_delivery();
}

// ---- UdpClient --------------------------------------------------------------

UdpClient::UdpClient(QObject* parent) : QObject(parent) {}

UdpClient::~UdpClient() = default;

bool UdpClient::activate(QString* error)
{
    if (socket_)
        return true;
    auto* s = new QUdpSocket(this);
    if (!s->bind(local_address_, 0)) {
        if (error)
            *error = s->errorString();
        delete s;
        return false;
    }
    socket_ = s;
    return true;
}

quint16 UdpClient::local_port() const { return socket_ ? socket_->localPort() : 0; }

bool UdpClient::send_datagram(const QByteArray& data, const QString& host, quint16 port, QString* error)
{
    if (!activate(error))
        return false;
    QHostAddress to;
    if (host.isEmpty()) {
        to = QHostAddress(QHostAddress::Broadcast);
    } else if (!to.setAddress(host)) {
        if (error)
            *error = QStringLiteral("Host not found: ") + host;
        return false;
    }
    // The socket is created with broadcast permission (SO_BROADCAST), which
    // a send to 255.255.255.255 needs.
    const qint64 sent = socket_->writeDatagram(data, to, port);
    if (sent != data.size()) {
        if (error)
            *error = socket_->errorString();
        return false;
    }
    return true;
}
