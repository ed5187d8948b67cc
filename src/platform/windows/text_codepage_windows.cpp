#include "platform/text_codepage.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

std::string ansi_from_utf8(const std::string& utf8) { return code_page_from_wide(CP_ACP, wide_from_utf8(utf8)); }

std::string utf8_from_ansi(const std::string& ansi) { return utf8_from_wide(wide_from_code_page(CP_ACP, ansi)); }

bool ansi_code_page_is_utf8() { return GetACP() == CP_UTF8; }
