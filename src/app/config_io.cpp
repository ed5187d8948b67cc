#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::read_configuration() {}
bool Tfrmmain::write_configuration() { return true; }
