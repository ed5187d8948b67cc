#include "core/capture_file.h"

#include <fstream>
#include <system_error>

namespace {

// Whether a new file can be made in `folder`, tried as the capture will be.
bool folder_takes_files(const std::filesystem::path& folder)
{
    const std::filesystem::path probe = folder / ".recordfile-probe";
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out)
            return false;
    }
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

}  // namespace

bool keep_capture(Build build, const std::filesystem::path& capture, const std::filesystem::path& kept)
{
    std::error_code failed;
    if (build == Build::Linux) {
        std::filesystem::create_hard_link(capture, kept, failed);
        if (!failed)
            return true;
    }
    if (std::filesystem::exists(kept, failed))
        return false;   // never over another kept capture
    failed.clear();
    std::filesystem::rename(capture, kept, failed);
    return !failed;
}

FreedCapture free_capture_file(const std::filesystem::path& capture)
{
    std::error_code removed;
    std::filesystem::remove(capture, removed);
    // A name that cannot be looked at is not known to be free either.
    std::error_code looked;
    if (std::filesystem::symlink_status(capture, looked).type() == std::filesystem::file_type::not_found)
        return {};
    std::filesystem::path folder = capture.parent_path();
    if (folder.empty())
        folder = ".";
    if (!folder_takes_files(folder)) {
        const std::error_code& why = removed ? removed : looked;
        return {FreedCapture::Outcome::NotWritable,
                why ? why.message() : std::string("the folder cannot be written")};
    }
    return {FreedCapture::Outcome::Held, removed ? removed.message() : std::string()};
}
