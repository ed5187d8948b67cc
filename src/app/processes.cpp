#include "app/tfrmmain.h"

// Not built yet: hands everything to the process seam.
void Tfrmmain::RunProg(const QString& prog, ProgRole role) { context.processes->run(prog.toStdString(), role); }
void Tfrmmain::StopProg(const QString& p, ProgRole role) { context.processes->stop(p.toStdString(), role); }
void Tfrmmain::KillProg(const QString& p, ProgRole role) { context.processes->kill(p.toStdString(), role); }
void Tfrmmain::PDelay(int) {}
void Tfrmmain::OpenHelpFile(const QString& docs) { context.processes->open_document(docs.toStdString()); }
