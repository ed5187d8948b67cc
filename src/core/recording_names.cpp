#include "core/recording_names.h"

std::string free_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(name))
        return name;
    const auto slash = name.find_last_of("/\\");
    auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    for (unsigned counter = 2;; ++counter) {
        std::string candidate = stem + "_" + std::to_string(counter) + extension;
        if (!taken(candidate))
            return candidate;
    }
}
