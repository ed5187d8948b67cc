/*
 * Checks the seat table's lists of addresses, names and presence counters, filled from
 * configuration and files at start-up and updated by online and offline messages. online sets a
 * seat's counter to 10. Each age call lowers the counters of heard seats below totalnumber until
 * they reach onlinemini, and online_count counts counters above onlinemini. offline only yields a
 * log line and a seat, and mark_offline then drops that seat's counter to onlinemini.
 */
#include "core/seat_table.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace {
// The presence threshold used throughout: a counter must be above 6 to count as online, and ageing
// stops at 6.
constexpr int onlinemini = 6;
}

TEST(SeatTable, FirstOnlineOnAFreshTableTakesTheFirstDesignCounter)
{
    SeatTable t;
    OnlineOutcome out = t.online("10.0.0.5", "小明");
    EXPECT_EQ(out.log_line, "上线, ip: 10.0.0.5 , stname: 小明");
    EXPECT_EQ(out.seat, 0);
    EXPECT_EQ(t.lbip, Lines({"10.0.0.5"}));
    EXPECT_EQ(t.lbstname, Lines({"小明"}));
    // A fresh table already holds three counters at "0"; the first online takes the first of them
    // and sets it to "10".
    EXPECT_EQ(t.lbonline, Lines({"10", "0", "0"}));
    EXPECT_EQ(t.online_count(onlinemini), 1);
}

TEST(SeatTable, NewAddressesAreAppendedAsSeatsAndKnownOnesFoundIgnoringCase)
{
    SeatTable t;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.online("10.0.0." + std::to_string(i), "n" + std::to_string(i)).seat, i);
    EXPECT_EQ(t.lbip.size(), 5u);
    EXPECT_EQ(t.lbonline.size(), 5u);
    // Another name from a known address replaces the name only.
    EXPECT_EQ(t.online("10.0.0.3", "renamed").seat, 3);
    EXPECT_EQ(t.lbip.size(), 5u);
    EXPECT_EQ(t.lbstname[3], "renamed");
    // index_of compares addresses without regard to case and gives -1 when the address is absent.
    EXPECT_EQ(index_of({"fe80::A", "x"}, "FE80::a"), 0);
    EXPECT_EQ(index_of({"x"}, "y"), -1);
}

TEST(SeatTable, PresenceCounterLifeFromNeverHeardToOfflineAndBack)
{
    SeatTable t;
    t.online("10.0.0.1", "a");
    std::vector<std::string> seen;
    std::vector<std::vector<int>> dimmed;
    for (int call = 0; call < 6; ++call) {
        dimmed.push_back(t.age(32, onlinemini));
        seen.push_back(t.lbonline[0]);
    }
    EXPECT_EQ(seen, Lines({"9", "8", "7", "6", "6", "6"}));
    // The fourth call brings it to 6 without dimming; from the fifth on it is dimmed at every call.
    EXPECT_EQ(dimmed, (std::vector<std::vector<int>>{{}, {}, {}, {}, {0}, {0}}));
    EXPECT_EQ(t.online_count(onlinemini), 0);
    t.online("10.0.0.1", "a");
    EXPECT_EQ(t.lbonline[0], "10");
    OfflineOutcome off = t.offline("10.0.0.1", "{G}");
    EXPECT_EQ(off.log_line, "下线, ip: 10.0.0.1 , guid: {G}");
    EXPECT_EQ(off.seat, 0);
    // mark_offline puts the counter straight at onlinemini, so the seat stops counting at once
    // instead of after several age calls.
    t.mark_offline(off.seat, onlinemini);
    EXPECT_EQ(t.lbonline[0], "6");
    EXPECT_FALSE(t.is_online(0, onlinemini));
}

TEST(SeatTable, OnlySeatsBelowTotalnumberAgeAndNeverHeardSeatsAreLeftAlone)
{
    SeatTable t;
    t.lbonline = {"10", "0", "", " ", "10", "6"};
    std::vector<int> dim = t.age(5, onlinemini);
    // Seat 1 at "0" and the two blank entries are never-heard seats and stay as they are; seat 5
    // is past totalnumber 5, so its "6" is neither aged nor reported.
    EXPECT_EQ(t.lbonline, Lines({"9", "0", "", " ", "9", "6"}));
    EXPECT_TRUE(dim.empty());   // seat 5 is beyond totalnumber
    EXPECT_EQ(t.online_count(onlinemini), 2);
    t.age(1, onlinemini);
    EXPECT_EQ(t.lbonline, Lines({"8", "0", "", " ", "9", "6"}));
    // Seats beyond totalnumber count until their "offline" arrives.
    for (int i = 0; i < 10; ++i)
        t.age(1, onlinemini);
    EXPECT_EQ(t.online_count(onlinemini), 1);
    // No seat, no ageing; a negative seat count ages nothing.
    EXPECT_TRUE(t.age(-3, onlinemini).empty());
}

TEST(SeatTable, OfflineFromAnAddressThatIsNoSeatOnlyLeavesTheTeacherList)
{
    SeatTable t;
    t.teacher_seen("10.0.0.9");
    t.teacher_seen("10.0.0.9");
    EXPECT_EQ(t.lbteacher, Lines({"10.0.0.9"}));
    OfflineOutcome off = t.offline("10.0.0.9", "");
    EXPECT_EQ(off.seat, -1);
    t.mark_offline(off.seat, onlinemini);
    // Seat -1 leaves every counter alone.
    EXPECT_EQ(t.lbonline, Lines({"0", "0", "0"}));
    // forget_teacher reports whether the address was in the list; the second teacher_seen of the
    // same address added no duplicate.
    EXPECT_TRUE(t.forget_teacher("10.0.0.9"));
    EXPECT_FALSE(t.forget_teacher("10.0.0.9"));
    EXPECT_TRUE(t.lbteacher.empty());
}

TEST(SeatTable, StartUpLoadFromConfigurationAndFiles)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> config;
        std::optional<Lines> ip_file, name_file;
        Lines ip, name, counters;
    };
    // In these cases an ip file replaces the addresses, and there is one counter per seat but
    // never fewer than three. A shorter name file is padded with Noname up to the address count,
    // and a longer one is kept whole.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}, {}, {}, {"0", "0", "0"}},
        {"config seats only", {{"1.1.1.1", "a"}, {"1.1.1.2", "b"}, {"1.1.1.3", "c"}, {"1.1.1.4", "d"}},
         {}, {}, {"1.1.1.1", "1.1.1.2", "1.1.1.3", "1.1.1.4"}, {"a", "b", "c", "d"}, {"0", "0", "0", "0"}},
        {"ip file replaces the addresses, names of the array stay", {{"1.1.1.1", "a"}},
         Lines{"2.2.2.1", "2.2.2.2", "2.2.2.3", "2.2.2.4"}, {},
         {"2.2.2.1", "2.2.2.2", "2.2.2.3", "2.2.2.4"}, {"a"}, {"0", "0", "0", "0"}},
        {"short name file padded with Noname", {}, Lines{"2.2.2.1", "2.2.2.2"}, Lines{"x"},
         {"2.2.2.1", "2.2.2.2"}, {"x", "Noname"}, {"0", "0", "0"}},
        {"long name file kept whole", {}, Lines{"2.2.2.1"}, Lines{"x", "y", "z", ""},
         {"2.2.2.1"}, {"x", "y", "z", ""}, {"0", "0", "0"}},
        {"name file without ip file", {}, {}, Lines{"x"}, {}, {"x"}, {"0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeatTable t;
        for (auto& [ip, name] : c.config)
            t.add_config_seat(ip, name);
        if (c.ip_file)
            t.load_ip_lines(*c.ip_file);
        if (c.name_file)
            t.load_name_lines(*c.name_file);
        EXPECT_EQ(t.lbip, c.ip);
        EXPECT_EQ(t.lbstname, c.name);
        EXPECT_EQ(t.lbonline, c.counters);
    }
}

TEST(SeatTable, OnlineBeyondTheKnownNamesPadsBeforeStoringTheName)
{
    SeatTable t;
    t.add_config_seat("1.1.1.1", "a");
    t.load_ip_lines({"2.2.2.1", "2.2.2.2", "2.2.2.3"});
    // A known seat beyond the names: "N/A" up to it.
    EXPECT_EQ(t.online("2.2.2.3", "c").seat, 2);
    // Seat 2 lies past the single known name, so the gap is filled with "N/A" before "c" is
    // stored.
    EXPECT_EQ(t.lbstname, Lines({"a", "N/A", "c"}));
    // A new address: "noname" is appended only when the names are short.
    EXPECT_EQ(t.online("3.3.3.3", "d").seat, 3);
    EXPECT_EQ(t.lbstname, Lines({"a", "N/A", "c", "d"}));
    // Seats 0 and 1 were never heard and stay "0"; the new address got a fourth counter set to
    // "10".
    EXPECT_EQ(t.lbonline, Lines({"0", "0", "10", "10"}));
    // An address listed twice: only its first seat is found.
    SeatTable twice;
    twice.load_ip_lines({"5.5.5.5", "5.5.5.5"});
    EXPECT_EQ(twice.online("5.5.5.5", "e").seat, 0);
    // The second copy of the address is never reached, so its counter stays "0".
    EXPECT_EQ(twice.lbonline[1], "0");
}

TEST(SeatTable, CounterValuesAreDecimalIntegersOnly)
{
    struct Case {
        const char* entry;
        std::optional<long long> value;
    };
    // Surrounding spaces and a sign are accepted. An empty or blank entry, trailing letters, an
    // exponent or a value too large for long long give no value.
    for (const Case& c : std::vector<Case>{{"10", 10}, {" 7 ", 7}, {"-3", -3}, {"+4", 4}, {"", {}}, {"  ", {}},
                                          {"7a", {}}, {"1e3", {}}, {"99999999999999999999", {}}}) {
        EXPECT_EQ(counter_value(c.entry), c.value) << c.entry;
    }
}
