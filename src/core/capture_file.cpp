#include "core/capture_file.h"

#include <system_error>

bool keep_capture(const std::filesystem::path& capture, const std::filesystem::path& kept)
{
    std::error_code failed;
    std::filesystem::create_hard_link(capture, kept, failed);
    if (!failed)
        return true;
    if (std::filesystem::exists(kept, failed))
        return false;   // never over another kept capture
    std::filesystem::rename(capture, kept, failed);
    return !failed;
}

bool free_capture_file(const std::filesystem::path& capture)
{
    std::error_code ignored;
    std::filesystem::remove(capture, ignored);
    // A name that cannot be looked at is not known to be free either.
    std::error_code looked;
    return std::filesystem::symlink_status(capture, looked).type() == std::filesystem::file_type::not_found;
}
