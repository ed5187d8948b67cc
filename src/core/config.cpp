#include "core/config.h"

// Not built yet.
