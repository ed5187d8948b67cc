#include "core/messages.h"

// Not built yet.
