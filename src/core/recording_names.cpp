/*
 * Finds unused names for recordings, and maps between a capture file and the name it is kept
 * under. free_file_name asks the caller's predicate about each candidate, so it touches no files
 * itself. kept_capture_mp3_stem reverses kept_capture_name for a name found beside the capture
 * file.
 */
#include "core/recording_names.h"

std::string free_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(name))
        return name;
    const auto slash = name.find_last_of("/\\");
    auto dot = name.rfind('.');
    // A dot inside a folder name starts no extension: "a.d/rec" gives "a.d/rec_2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = name.size();
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    // Counts up from 2 and returns at the first candidate the predicate reports as free.
    for (unsigned counter = 2;; ++counter) {
        std::string candidate = stem + "_" + std::to_string(counter) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

namespace {

// A path's folder part (with its delimiter), and its file name split at the
// last dot of the file name.
struct PathParts {
    std::string folder, stem, extension;
};

PathParts parts_of(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        dot = path.size();
    return {path.substr(0, start), path.substr(start, dot - start), path.substr(dot)};
}

}  // namespace

std::string kept_capture_name(const std::string& capture, const std::string& mp3)
{
    const PathParts c = parts_of(capture);
    return c.folder + c.stem + "_" + parts_of(mp3).stem + c.extension;
}

std::string kept_capture_mp3_stem(const std::string& capture, const std::string& kept)
{
    const PathParts c = parts_of(capture);
    const std::string prefix = c.stem + "_";
    // The kept name must start with the capture's stem and "_", end with its extension, keep at
    // least one byte between them and hold no delimiter. For "/r/recordfile.wav", the name
    // "recordfile_x.wav" gives "x". The matching is case-sensitive.
    if (kept.size() <= prefix.size() + c.extension.size() || kept.compare(0, prefix.size(), prefix) != 0 ||
        kept.compare(kept.size() - c.extension.size(), c.extension.size(), c.extension) != 0 ||
        kept.find_first_of("/\\") != std::string::npos)
        return {};
    return kept.substr(prefix.size(), kept.size() - prefix.size() - c.extension.size());
}
