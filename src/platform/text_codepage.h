#pragma once
// The Windows build keeps its seat files in the system's ANSI code page; the
// program itself works in UTF-8. These convert between the two. They exist
// in the Windows build only; system_ansi_codec exists in both.
#include <string>

// UTF-8 text in the ANSI code page; characters the code page cannot hold
// become the code page's default character ("?").
std::string ansi_from_utf8(const std::string& utf8);

// ANSI code page text in UTF-8.
std::string utf8_from_ansi(const std::string& ansi);

// True when the system's ANSI code page is UTF-8 itself (code page 65001);
// seat files then carry the UTF-8 byte-order mark.
bool ansi_code_page_is_utf8();

// The seat files' codec of this build: the conversions above in the Windows
// build; empty in the Linux build, whose seat files are UTF-8.
struct AnsiCodec;
AnsiCodec system_ansi_codec();
