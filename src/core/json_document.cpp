#include "core/json_document.h"

// Not built yet.
