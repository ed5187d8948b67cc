/*
 * Picks the Windows switches for a Windows build, otherwise the shell's form.
 */
#include "core/shutdown_line.h"

std::string shutdown_command_line(Build build)
{
    return build == Build::Windows ? "shutdown /s /t 0" : "shutdown now";
}
