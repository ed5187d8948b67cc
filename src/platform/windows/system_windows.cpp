#include "platform/windows/system_windows.h"

#include "core/guid_text.h"
#include "platform/guid.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <rpc.h>

std::string windows_program_path()
{
    // The path may be longer than MAX_PATH; grow the buffer until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return utf8_from_wide(buffer);
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string windows_folder_of(const std::string& path)
{
    auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string windows_guid_text(const GUID& id)
{
    GuidFields g;
    g.data1 = id.Data1;
    g.data2 = id.Data2;
    g.data3 = id.Data3;
    for (int i = 0; i < 8; ++i)
        g.data4[std::size_t(i)] = id.Data4[i];
    return guid_text(g);
}

std::string windows_new_guid_text()
{
    UUID id{};
    UuidCreate(&id);  // the result code is not looked at: a local GUID serves as well
    return windows_guid_text(id);
}

std::string new_system_guid_text() { return windows_new_guid_text(); }
