/*
 * Appends to a colon-separated PATH the sbin folders it lacks, comparing its entries with their
 * trailing slashes removed.
 */
#include "core/search_path.h"

namespace {

bool holds_folder(const std::string& path, const std::string& folder)
{
    std::size_t start = 0;
    // The <= also visits the empty entry after a final colon. "/usr/bin:/sbin/" counts as holding
    // "/sbin", and an empty PATH becomes "/usr/sbin:/sbin".
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string entry = path.substr(start, end - start);
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (entry == folder)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string shell_search_path(const std::string& path)
{
    std::string result = path;
    for (const char* folder : {"/usr/sbin", "/sbin"}) {
        if (holds_folder(result, folder))
            continue;
        if (!result.empty())
            result += ':';
        result += folder;
    }
    return result;
}
