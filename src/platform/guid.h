#pragma once
#include <string>

// A new GUID from the system, as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string new_system_guid_text();
