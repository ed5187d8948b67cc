/*
 * Names an exception by its runtime type, demangled on GCC-compatible compilers, and prints that
 * line to standard output.
 */
#include "core/error_line.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#if defined(__GNUC__)
#include <cxxabi.h>
#endif

std::string error_line(const std::exception& e)
{
    std::string type = typeid(e).name();
#if defined(__GNUC__)
    int status = 0;
    if (char* readable = abi::__cxa_demangle(type.c_str(), nullptr, nullptr, &status)) {
        // When demangling fails the mangled name stays; the buffer is freed either way.
        if (status == 0)
            type = readable;
        std::free(readable);
    }
#endif
    return type + ": " + e.what();
}

void print_error_line(const std::exception& e)
{
    const std::string line = error_line(e) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
