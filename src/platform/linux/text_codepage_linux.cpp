#include "core/seat_files.h"
#include "platform/text_codepage.h"

// The Linux build writes its seat files in UTF-8 and needs no code page.
AnsiCodec system_ansi_codec() { return {}; }
