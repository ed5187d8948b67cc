#include "sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <set>

std::string sandbox_problem()
{
    const char* flag = std::getenv("ORVANTA_SANDBOX");
    if (!flag || std::string(flag) != "1")
        return "ORVANTA_SANDBOX is not set";
    // Only the interfaces the sandbox scripts create may exist: loopback, the
    // veth pair of a single host and the veth of a classroom host.
    const std::set<std::string> allowed = {"lo", "d0", "d1", "eth0"};
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        const std::string name = e.path().filename().string();
        if (!allowed.count(name))
            return "network interface " + name + " is visible";
    }
    return {};
}

bool in_sandbox() { return sandbox_problem().empty(); }
