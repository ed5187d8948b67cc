#include "core/config.h"

// Not built yet.
std::string folder_of_program_path(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
ConfigRead read_config(const std::optional<std::string>&, const std::string&)
{
    ConfigRead r;
    r.jcfg = JsonValue::object();
    r.fields = {"1", "noname", 32, 4, false, false, "", false};
    return r;
}
