#include "core/build.h"
