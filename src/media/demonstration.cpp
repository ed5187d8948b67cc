#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::cmdplayClick(QObject*) {}
