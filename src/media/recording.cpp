#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::cmdrecordClick(QObject*) {}
void Tfrmmain::mp3recordbegin(const QString&) {}
void Tfrmmain::mp3recordend() {}
void Tfrmmain::Timermp3Timer(QObject*) {}
