#pragma once
// The seat table: parallel lists indexed by seat, as the debug view shows them.
#include <string>
#include <vector>

struct SeatTable {
    std::vector<std::string> lbip;                         // seat addresses
    std::vector<std::string> lbstname;                     // seat names
    std::vector<std::string> lbonline = {"0", "0", "0"};   // presence counters (three design entries)
    std::vector<std::string> lbteacher;                    // addresses of teachers seen
};
