#include "core/search_path.h"

#include <gtest/gtest.h>

TEST(ShellSearchPath, SbinFoldersAreAddedAtTheEndOnlyWhenMissing)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        // A Debian desktop session: the system's shutdown is found after everything else.
        {"/usr/local/bin:/usr/bin:/bin", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
         "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
        {"/tmp/stubs:/usr/bin:/bin:/sbin", "/tmp/stubs:/usr/bin:/bin:/sbin:/usr/sbin"},
        {"/usr/sbin/:/usr/bin", "/usr/sbin/:/usr/bin:/sbin"},
        // Folders that only begin like the system's do not count.
        {"/usr/sbinx:/sbin2", "/usr/sbinx:/sbin2:/usr/sbin:/sbin"},
        {"", "/usr/sbin:/sbin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell_search_path(c.path), c.expected) << c.path;
}
