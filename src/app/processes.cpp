#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::RunProg(const QString&, ProgRole) {}
void Tfrmmain::StopProg(const QString&, ProgRole) {}
void Tfrmmain::KillProg(const QString&, ProgRole) {}
void Tfrmmain::PDelay(int) {}
void Tfrmmain::OpenHelpFile(const QString&) {}
