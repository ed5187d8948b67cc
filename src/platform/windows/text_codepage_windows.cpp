/*
 * Converts between the program's UTF-8 strings and the system ANSI code page by way of UTF-16, and
 * packs both conversions into an AnsiCodec.
 */
#include "platform/text_codepage.h"
#include "core/seat_files.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

std::string ansi_from_utf8(const std::string& utf8) { return code_page_from_wide(CP_ACP, wide_from_utf8(utf8)); }

std::string utf8_from_ansi(const std::string& ansi) { return utf8_from_wide(wide_from_code_page(CP_ACP, ansi)); }

bool ansi_code_page_is_utf8() { return GetACP() == CP_UTF8; }

AnsiCodec system_ansi_codec()
{
    AnsiCodec codec;
    codec.ansi_from_utf8 = [](const std::string& t) { return ansi_from_utf8(t); };
    codec.utf8_from_ansi = [](const std::string& t) { return utf8_from_ansi(t); };
    // Read once, when the codec is made; a later change of the system code page is not seen by
    // this codec.
    codec.ansi_is_utf8 = ansi_code_page_is_utf8();
    return codec;
}
