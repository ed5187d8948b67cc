#include "core/seat_table.h"
