#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::IdUDPServer1UDPRead(const QByteArray&, const QString&) {}
