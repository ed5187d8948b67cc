/*
 * Converts text between a code page and UTF-16 in two calls each way: a first call with no buffer
 * measures the result, and a second fills a string of exactly that size. Empty input, or a
 * measured length of zero or less, gives an empty string.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

std::wstring wide_from_code_page(unsigned code_page, const std::string& bytes)
{
    if (bytes.empty())
        return {};
    // The input length is passed explicitly, so the input needs no terminating null and the result
    // has none.
    int n = MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), wide.data(), n);
    return wide;
}

std::string code_page_from_wide(unsigned code_page, const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int n = WideCharToMultiByte(code_page, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string bytes(std::size_t(n), '\0');
    WideCharToMultiByte(code_page, 0, wide.data(), int(wide.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::wstring wide_from_utf8(const std::string& utf8) { return wide_from_code_page(CP_UTF8, utf8); }
std::string utf8_from_wide(const std::wstring& wide) { return code_page_from_wide(CP_UTF8, wide); }
