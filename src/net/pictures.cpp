#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::cmdmonitorClick(QObject*) {}
void Tfrmmain::cmdsavescreenClick(QObject*) {}
void Tfrmmain::sendpic_udp(QImage&) {}
void Tfrmmain::show_picture(const QByteArray&, const QString&) {}
