#include "app/tfrmmain.h"

// Not built yet.
void Tfrmmain::build_design() {}
void Tfrmmain::bind_events() {}
