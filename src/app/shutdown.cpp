#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::cmdshutdownClick(QObject*) {}
void Tfrmmain::MenushutdownClick(QObject*) {}
