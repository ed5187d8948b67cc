#pragma once
// The seat table: parallel lists indexed by seat, as the debug view shows them.
//
// A seat is created when an address not yet in `lbip` announces "online" and
// is never removed while the program runs. The lists need not have equal
// lengths: `lbonline` starts with the window's three "0" entries and always
// has at least as many entries as `lbip`; `lbstname` may be shorter or longer
// than `lbip` after the start-up load. Every index is checked before use.
#include "core/seat_files.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the window does after an "online" arrived.
struct OnlineOutcome {
    std::string log_line;   // to be logged after the date and time
    int seat = -1;          // the sender's seat; its tile is enabled on a teacher
};

// What the window does after an "offline" arrived.
struct OfflineOutcome {
    std::string log_line;   // logged as it is, without date and time
    int seat = -1;          // the sender's seat, or -1 when the address is no seat
};

struct SeatTable {
    std::vector<std::string> lbip;                         // seat addresses
    std::vector<std::string> lbstname;                     // seat names
    std::vector<std::string> lbonline = {"0", "0", "0"};   // presence counters (three design entries)
    std::vector<std::string> lbteacher;                    // addresses of teachers seen

    // The mark the seat files began with when they were loaded: a list read
    // from a marked file is written back in that encoding, with the mark.
    std::optional<TextMark> lbip_mark;
    std::optional<TextMark> lbstname_mark;

    // ---- start-up load ---------------------------------------------------------
    // One seat of the configuration's "ip" array, in array order.
    void add_config_seat(const std::string& address, const std::string& name);
    // "newip.txt" was read: its lines replace the addresses; counters are
    // padded with "0" up to the number of addresses.
    void load_ip_lines(std::vector<std::string> lines, std::optional<TextMark> mark = std::nullopt);
    // "newname.txt" was read: its lines replace the names; names are padded
    // with "Noname" up to the number of addresses.
    void load_name_lines(std::vector<std::string> lines, std::optional<TextMark> mark = std::nullopt);

    // ---- received messages -----------------------------------------------------
    // An accepted "online" from `address` with display name `name`: appends a
    // new address as the next seat, stores the name and sets the counter to 10.
    OnlineOutcome online(const std::string& address, const std::string& name);
    // The seat of an "offline" from `address` (-1 when it is no seat) and its
    // log line. Changes nothing: the window dims the tile first and then calls
    // mark_offline and forget_teacher.
    OfflineOutcome offline(const std::string& address, const std::string& guid) const;
    // The counter of `seat` := `onlinemini` in decimal.
    void mark_offline(int seat, int onlinemini);
    // An "offline" removes the sender from the teacher list; true when it was there.
    bool forget_teacher(const std::string& address);
    // An accepted "iamteacher": the address is added unless already listed.
    void teacher_seen(const std::string& address);

    // ---- presence ----------------------------------------------------------------
    // One announcement's ageing of the seats below `totalnumber`: counters
    // above `onlinemini` go down by one; the seats whose counter equals
    // `onlinemini` are returned, in order, for their tiles to be dimmed.
    std::vector<int> age(int totalnumber, int onlinemini);
    // Entries of the whole of `lbonline` above `onlinemini`.
    int online_count(int onlinemini) const;
    // Whether the counter at `seat` is above `onlinemini` (false when there is none).
    bool is_online(int seat, int onlinemini) const;
};

// First index of `text` in `list`, comparing ASCII letters without regard to
// case; -1 when absent.
int index_of(const std::vector<std::string>& list, std::string_view text);

// The integer a counter entry holds: decimal with an optional sign and blanks
// around it. Nothing for an empty or blank entry or any other text.
std::optional<long long> counter_value(std::string_view entry);
