#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::cmdhelpClick(QObject*) {}
void Tfrmmain::cmdmediaClick(QObject*) {}
