#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::lblclassClick(QObject*) {}
void Tfrmmain::processcfgok(QObject*) {}
