#pragma once
// The program's own strings are UTF-8; the W functions of the Win32 API take
// UTF-16. These convert between them and between a code page and UTF-16.
#include <string>

std::wstring wide_from_utf8(const std::string& utf8);
std::string utf8_from_wide(const std::wstring& wide);

// Bytes in the given code page (CP_ACP, CP_UTF8, ...) to and from UTF-16.
std::wstring wide_from_code_page(unsigned code_page, const std::string& bytes);
std::string code_page_from_wide(unsigned code_page, const std::wstring& wide);
