/*
 * Tracks a class's seats in parallel lists indexed by seat. lbip holds addresses, lbstname holds
 * names and lbonline holds a decimal counter per seat; lbteacher is a separate list of addresses.
 * Addresses match ignoring ASCII case. online sets a seat's counter to 10, and each age call
 * counts counters above onlinemini down by one. online_count and is_online treat a seat as online
 * while its counter is above onlinemini. The lists may differ in length, so each writer pads the
 * list it indexes.
 */
#include "core/seat_table.h"

#include <algorithm>
#include <charconv>

namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters fold; other bytes, UTF-8 ones included, must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool is_blank(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

void pad(std::vector<std::string>& list, size_t size, const char* filler)
{
    while (list.size() < size)
        list.emplace_back(filler);
}

}  // namespace

int index_of(const std::vector<std::string>& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (same_ignoring_ascii_case(list[i], text))
            return static_cast<int>(i);
    return -1;
}

std::optional<long long> counter_value(std::string_view entry)
{
    // Bytes up to 0x20 around the number are trimmed and one '+' is dropped; from_chars handles a
    // '-' itself. So " 10 " gives 10, "-3" gives -3, and "1x" or a value beyond long long gives
    // nothing.
    size_t b = 0, e = entry.size();
    while (b < e && static_cast<unsigned char>(entry[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(entry[e - 1]) <= 0x20)
        --e;
    std::string_view digits = entry.substr(b, e - b);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return v;
}

void SeatTable::add_config_seat(const std::string& address, const std::string& name)
{
    lbstname.push_back(name);
    lbip.push_back(address);
    // Adds at most one "0", and none when lbonline is already as long as both other lists.
    if (lbonline.size() < lbip.size() || lbonline.size() < lbstname.size())
        lbonline.emplace_back("0");
}

void SeatTable::load_ip_lines(std::vector<std::string> lines, std::optional<TextMark> mark)
{
    lbip = std::move(lines);
    lbip_mark = mark;
    pad(lbonline, lbip.size(), "0");
}

void SeatTable::load_name_lines(std::vector<std::string> lines, std::optional<TextMark> mark)
{
    lbstname = std::move(lines);
    lbstname_mark = mark;
    // Names are padded to the current address count, so loading the addresses first gives every
    // address a name.
    pad(lbstname, lbip.size(), "Noname");
}

OnlineOutcome SeatTable::online(const std::string& address, const std::string& name)
{
    OnlineOutcome out;
    out.log_line = "上线, ip: " + address + " , stname: " + name;
    if (index_of(lbip, address) < 0) {
        lbip.push_back(address);
        if (lbstname.size() < lbip.size())
            lbstname.emplace_back("noname");
        if (lbonline.size() < lbip.size() || lbonline.size() < lbstname.size())
            lbonline.emplace_back("0");
    }
    // The address is found in either case, so the seat is never negative. An address differing
    // only in case reuses the stored seat and keeps the stored spelling.
    out.seat = index_of(lbip, address);
    const size_t seat = static_cast<size_t>(out.seat);
    // Pads with "N/A" when lbstname is too short for this seat, so the assignment below stays in
    // range.
    pad(lbstname, seat + 1, "N/A");
    lbstname[seat] = name;
    pad(lbonline, seat + 1, "0");
    lbonline[seat] = "10";
    return out;
}

OfflineOutcome SeatTable::offline(const std::string& address, const std::string& guid) const
{
    return {"下线, ip: " + address + " , guid: " + guid, index_of(lbip, address)};
}

void SeatTable::mark_offline(int seat, int onlinemini)
{
    if (seat < 0)
        return;
    pad(lbonline, static_cast<size_t>(seat) + 1, "0");
    // A counter equal to onlinemini reads as offline. Later age calls that reach this seat report
    // it again until online resets it.
    lbonline[static_cast<size_t>(seat)] = std::to_string(onlinemini);
}

bool SeatTable::forget_teacher(const std::string& address)
{
    int i = index_of(lbteacher, address);
    if (i < 0)
        return false;
    lbteacher.erase(lbteacher.begin() + i);
    return true;
}

void SeatTable::teacher_seen(const std::string& address)
{
    if (index_of(lbteacher, address) < 0)
        lbteacher.push_back(address);
}

std::vector<int> SeatTable::age(int totalnumber, int onlinemini)
{
    std::vector<int> dim;
    // Only the first totalnumber seats are aged, and a negative totalnumber ages none. With
    // onlinemini 0, a counter set to "10" reaches "0" after ten calls and is reported from the
    // eleventh call on.
    const long long n = std::min<long long>(totalnumber, static_cast<long long>(lbonline.size()));
    for (long long i = 0; i < n; ++i) {
        std::string& entry = lbonline[static_cast<size_t>(i)];
        if (is_blank(entry))
            continue;
        // The program writes only decimal integers here; anything else is
        // left alone rather than ending the announcement.
        std::optional<long long> v = counter_value(entry);
        if (!v)
            continue;
        // Counters below onlinemini are left unchanged and are reported nowhere.
        if (*v > onlinemini)
            entry = std::to_string(*v - 1);
        else if (*v == onlinemini)
            dim.push_back(static_cast<int>(i));
    }
    return dim;
}

int SeatTable::online_count(int onlinemini) const
{
    int count = 0;
    // Counts every entry of lbonline; blank or unreadable entries count as offline.
    for (const std::string& entry : lbonline) {
        std::optional<long long> v = counter_value(entry);
        if (v && *v > onlinemini)
            ++count;
    }
    return count;
}

bool SeatTable::is_online(int seat, int onlinemini) const
{
    if (seat < 0 || static_cast<size_t>(seat) >= lbonline.size())
        return false;
    std::optional<long long> v = counter_value(lbonline[static_cast<size_t>(seat)]);
    return v && *v > onlinemini;
}
