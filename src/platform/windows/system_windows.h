#pragma once
// What the Windows build asks the system about itself: the running program's
// full path and a new GUID for this run. No Win32 types here, so that the
// main window can call them without <windows.h>.
#include <string>

// Full path of the running executable as the system reports it, in UTF-8.
std::string windows_program_path();

// The folder part of a Windows path, up to and including the last "\", "/"
// or ":" (empty when there is none).
std::string windows_folder_of(const std::string& path);

struct _GUID;
// A GUID in that form, its first three fields read as numbers.
std::string windows_guid_text(const _GUID& id);

// A new GUID from UuidCreate in the form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string windows_new_guid_text();
