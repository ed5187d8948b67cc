#pragma once
#include <QObject>

// The UDP server on the control port and the sending client.
class UdpServer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class UdpClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
