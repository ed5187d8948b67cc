/*
 * Table-driven tests for reading, editing and writing the JSON configuration. read_config takes
 * the file text, or nothing when no file exists, plus the path used in log lines. It returns the
 * parsed document, the typed fields, the seat list and a log, and each case compares all of them.
 * The write tests pass a read document through apply_settings_to_document or
 * apply_debug_to_document and check the exact text write_json produces, including where replaced
 * keys end up. Smaller tables pin down which boolean and whole-number texts are accepted and how a
 * program path is cut to its folder.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string jsonfile = "/opt/orvanta/config.json";
const std::string load_line = "load jsonfile:/opt/orvanta/config.json";

// The separator after "mp4folder" is a full-width colon, so expected log lines must use exactly
// this character.
std::string mp4_line(const std::string& folder)
{
    return "mp4folder： " + folder;
}

// One expected outcome of read_config; seats and has_ip_array default to empty and false, so cases
// with no "ip" array can leave them out.
struct Expect {
    bool has_document;
    std::string classname;
    std::string myname;
    int totalnumber;
    int linenumber;
    bool idteacher;
    bool idrecordmp4;
    std::string mp4folder;
    bool iddebug;
    std::vector<std::string> log;
    std::vector<ConfigSeat> seats = {};
    bool has_ip_array = false;
};

// file is nothing when no configuration file exists; otherwise it holds the file's full text.
struct Case {
    const char* name;
    std::optional<std::string> file;
    Expect expect;
};

// A file that is not a JSON object reads like one with every key absent.
Expect all_absent()
{
    // Unlike the no-file case, there is no document, the names are empty rather than "1" and
    // "noname", and both log lines are written, the second with an empty folder.
    return {false, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}};
}

const std::string bom = "\xEF\xBB\xBF";
const std::string full =
    R"({"classname":"三班","myname":"张三","totalnumber":40,"linenumber":5,"iamteacher":true,)"
    R"("idrecordmp4":false,"mp4folder":"\/home\/t\/","ip":[{"ip":"10.0.0.2","name":"a"}],"iddebug":true})";

// With no file the document still exists and classname is "1". A file that does not parse as one
// JSON object gives no document. Non-string values are read through their JSON text, and the first
// of duplicate keys wins. A read error sets the failing number to 0, leaves the fields after it at
// zero values, clears an earlier true "iamteacher", and, when it comes before the folder, keeps
// the mp4 line out of the log. For "40.0 is a read error at totalnumber", "A" was read before the
// failure and survives, while 5, "m" and true are never applied.
std::vector<Case> cases()
{
    // In the seat cases, an element without "name" ends the list at that point, "iamteacher" and
    // "iddebug" come out false, and the folder line is still logged. An "ip" that is not an array
    // gives no seats and has_ip_array false. Empty or repeated addresses are kept, and a numeric
    // name is read as its text.
    return {
        {"no file", std::nullopt, {true, "1", "noname", 32, 4, false, false, "", false, {}}},
        {"every key",
         full,
         {true, "三班", "张三", 40, 5, true, false, "/home/t/", true, {load_line, mp4_line("/home/t/")},
          {{"10.0.0.2", "a"}}, true}},
        {"byte-order mark skipped",
         bom + full,
         {true, "三班", "张三", 40, 5, true, false, "/home/t/", true, {load_line, mp4_line("/home/t/")},
          {{"10.0.0.2", "a"}}, true}},
        {"empty file", "", all_absent()},
        {"only a byte-order mark", bom, all_absent()},
        {"syntax error", R"({"classname":"A",})", all_absent()},
        {"text after the object", R"({"classname":"A"} x)", all_absent()},
        {"not UTF-8", "{\"classname\":\"\xFF\"}", all_absent()},
        {"array at the top", R"([{"classname":"A"}])", all_absent()},
        {"string at the top", R"("A")", all_absent()},
        {"empty object: absent keys", "{}",
         {true, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}}},
        {"numbers and booleans as text",
         R"({"totalnumber":"40","linenumber":"-3","iamteacher":"TRUE","idrecordmp4":1,"iddebug":"fAlSe"})",
         {true, "", "", 40, -3, true, true, "", false, {load_line, mp4_line("")}}},
        {"boolean from decimal numbers",
         R"({"iamteacher":"0.5","idrecordmp4":0.0,"iddebug":-2})",
         {true, "", "", 32, 4, true, false, "", true, {load_line, mp4_line("")}}},
        {"non-string values read through their text",
         R"({"classname":12.50,"myname":null,"mp4folder":{"a":1}})",
         {true, "12.50", "null", 32, 4, false, false, "", false, {load_line, mp4_line("")}}},
        {"40.0 is a read error at totalnumber",
         R"({"classname":"A","iamteacher":true,"totalnumber":40.0,"linenumber":5,"mp4folder":"m","iddebug":true})",
         {true, "A", "", 0, 0, false, false, "", false, {load_line}}},
        {"exponent is a read error at linenumber",
         R"({"totalnumber":40,"linenumber":1e1})",
         {true, "", "", 40, 0, false, false, "", false, {load_line}}},
        {"empty text is a read error", R"({"totalnumber":""})",
         {true, "", "", 0, 0, false, false, "", false, {load_line}}},
        {"beyond 32 bits is a read error", R"({"totalnumber":2147483648})",
         {true, "", "", 0, 0, false, false, "", false, {load_line}}},
        {"32-bit limits", R"({"totalnumber":2147483647,"linenumber":-2147483648})",
         {true, "", "", INT32_MAX, INT32_MIN, false, false, "", false, {load_line, mp4_line("")}}},
        {"teacher undone by a later bad boolean",
         R"({"iamteacher":true,"idrecordmp4":"yes","mp4folder":"m"})",
         {true, "", "", 32, 4, false, false, "", false, {load_line}}},
        {"ip element without name",
         R"({"mp4folder":"m","ip":[{"ip":"1","name":"a"},{"ip":"2"},{"ip":"3","name":"c"}],"iamteacher":1,"iddebug":true})",
         {true, "", "", 32, 4, false, false, "m", false, {load_line, mp4_line("m")}, {{"1", "a"}}, true}},
        {"ip element not an object",
         R"({"ip":[{"ip":"1","name":"a"},"2"]})",
         {true, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}, {{"1", "a"}}, true}},
        {"ip not an array",
         R"({"ip":{"ip":"1","name":"a"},"iddebug":true})",
         {true, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}, {}, false}},
        {"ip seats empty and repeated, values through their text",
         R"({"ip":[{"name":"x","ip":""},{"ip":"", "name":7},{"ip":"1","name":"a","extra":0}]})",
         {true, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}, {{"", "x"}, {"", "7"}, {"1", "a"}},
          true}},
        {"bad iddebug after the seats",
         R"({"ip":[{"ip":"1","name":"a"}],"iddebug":"maybe","iamteacher":true})",
         {true, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}, {{"1", "a"}}, true}},
        {"duplicate key: first wins", R"({"classname":"A","classname":"B"})",
         {true, "A", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}}},
        {"names are case-sensitive", R"({"ClassName":"A","TOTALNUMBER":"x"})",
         {true, "", "", 32, 4, false, false, "", false, {load_line, mp4_line("")}}},
    };
}

// SCOPED_TRACE labels every failure with the case name, because all cases run inside one test.
TEST(ConfigRead, Table)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const ConfigRead r = read_config(c.file, jsonfile);
        const Expect& e = c.expect;
        EXPECT_EQ(r.jcfg.has_value(), e.has_document);
        EXPECT_EQ(r.fields.classname, e.classname);
        EXPECT_EQ(r.fields.myname, e.myname);
        EXPECT_EQ(r.fields.totalnumber, e.totalnumber);
        EXPECT_EQ(r.fields.linenumber, e.linenumber);
        EXPECT_EQ(r.fields.idteacher, e.idteacher);
        EXPECT_EQ(r.fields.idrecordmp4, e.idrecordmp4);
        EXPECT_EQ(r.fields.mp4folder, e.mp4folder);
        EXPECT_EQ(r.fields.iddebug, e.iddebug);
        EXPECT_EQ(r.log, e.log);
        // ASSERT ends the whole test, not just this case, when the seat counts differ, so the loop
        // below never indexes past r.seats.
        ASSERT_EQ(r.seats.size(), e.seats.size());
        for (std::size_t i = 0; i < e.seats.size(); ++i) {
            EXPECT_EQ(r.seats[i].ip, e.seats[i].ip);
            EXPECT_EQ(r.seats[i].name, e.seats[i].name);
        }
        EXPECT_EQ(r.has_ip_array, e.has_ip_array);
    }
}

// Booleans are checked through "iamteacher". "true" and "false" are accepted in any letter case,
// and so is any number, plain or as decimal text, with nonzero meaning true: "\"0.000\"" is false
// and "\"5.\"" is true. Anything else is a read error, which shows up as teacher false and a
// one-line log.
TEST(ConfigRead, BooleanTexts)
{
    struct B {
        const char* json_value;
        std::optional<bool> teacher;  // nothing: read error
    };
    const B table[] = {
        {"true", true}, {"false", false}, {"\"True\"", true}, {"\"FALSE\"", false}, {"1", true}, {"0", false},
        {"-0", false}, {"\"-2\"", true}, {"\"0.5\"", true}, {"\"0.000\"", false}, {"1e2", true}, {"0e5", false},
        {"\"+3\"", true}, {"\".5\"", true}, {"\"5.\"", true}, {"null", std::nullopt}, {"\"\"", std::nullopt},
        {"\"yes\"", std::nullopt}, {"\" 1\"", std::nullopt}, {"\"1 \"", std::nullopt}, {"\"0x1\"", std::nullopt},
        {"\"1e\"", std::nullopt}, {"\".\"", std::nullopt}, {"\"-\"", std::nullopt}, {"[]", std::nullopt},
        {"\"truee\"", std::nullopt},
    };
    for (const auto& b : table) {
        SCOPED_TRACE(b.json_value);
        // A read error at "iamteacher" stops before "mp4folder" is logged.
        const ConfigRead r = read_config(std::string(R"({"iamteacher":)") + b.json_value + "}", jsonfile);
        // value_or(false) is used because a read error also leaves the flag false.
        EXPECT_EQ(r.fields.idteacher, b.teacher.value_or(false));
        EXPECT_EQ(r.log.size(), b.teacher ? 2u : 1u);
    }
}

// Whole numbers are accepted as a JSON integer or as decimal text with an optional sign and
// leading zeros ("007" is 7). Fractions, exponents, spaces, other kinds and values beyond 32 bits
// are read errors.
TEST(ConfigRead, WholeNumberTexts)
{
    struct N {
        const char* json_value;
        std::optional<int> total;  // nothing: read error
    };
    const N table[] = {
        {"40", 40},   {"\"40\"", 40}, {"\"+40\"", 40},         {"\"-5\"", -5},         {"\"007\"", 7},
        {"0", 0},     {"-0", 0},      {"40.0", std::nullopt},  {"4e1", std::nullopt}, {"\"\"", std::nullopt},
        {"\"forty\"", std::nullopt},  {"\" 40\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
        {"{}", std::nullopt},         {"\"99999999999999999999\"", std::nullopt},
    };
    for (const auto& n : table) {
        SCOPED_TRACE(n.json_value);
        const ConfigRead r = read_config(std::string(R"({"totalnumber":)") + n.json_value + "}", jsonfile);
        EXPECT_EQ(r.fields.totalnumber, n.total.value_or(0));
        // "linenumber" is absent here, so it keeps its default 4 on success but is 0 after an
        // error at "totalnumber", which stops reading before it.
        EXPECT_EQ(r.fields.linenumber, n.total ? 4 : 0);
    }
}

ConfigFields fields_of(const ConfigRead& r)
{
    return r.fields;
}

// The no-file document holds the four default pairs. Applying the settings moves classname,
// iamteacher and myname to the end by replacing them and appends the other keys in the settings'
// order, while "app" keeps its place. classname is written as the field's "1", not the document's
// "".
TEST(ConfigWrite, FirstStartThenSettingsConfirmedUnchangedOnAStudent)
{
    ConfigRead r = read_config(std::nullopt, jsonfile);
    ASSERT_TRUE(r.jcfg);
    apply_settings_to_document(*r.jcfg, fields_of(r));
    EXPECT_EQ(write_json(*r.jcfg),
              R"({"app":"orvanta","classname":"1","iamteacher":false,"idrecordmp4":false,"myname":"noname","totalnumber":32,"linenumber":4,"mp4folder":""})");
}

// Only "iddebug" is added, so the document keeps its empty classname even though the field read
// "1".
TEST(ConfigWrite, DebugToggledWithoutAFileThenReadAgain)
{
    ConfigRead r = read_config(std::nullopt, jsonfile);
    ASSERT_TRUE(r.jcfg);
    apply_debug_to_document(*r.jcfg, true);
    const std::string written = write_json(*r.jcfg);
    EXPECT_EQ(written, R"({"app":"orvanta","classname":"","iamteacher":false,"myname":"noname","iddebug":true})");

    const ConfigRead next = read_config(written, jsonfile);
    EXPECT_EQ(next.fields.classname, "");  // so the settings dialog opens
    EXPECT_EQ(next.fields.myname, "noname");
    EXPECT_EQ(next.fields.totalnumber, 32);
    EXPECT_EQ(next.fields.linenumber, 4);
    EXPECT_TRUE(next.fields.iddebug);
}

// The file has a byte-order mark, a duplicate "classname" and keys the settings don't know. Each
// replace removes only the first pair with that name and appends the new one, so "A" goes and "B"
// stays in front of the appended "C". Unknown members such as "zzz" and "extra" keep their place
// and their exact number text. The mark is not written back.
TEST(ConfigWrite, ReplacedKeysGoLastInOrderAndOthersKeepTheirPlace)
{
    const std::string file = "\xEF\xBB\xBF"
                             R"({"mp4folder":"old","zzz":[1,{"q":2.50}],"classname":"A","iddebug":false,)"
                             R"("classname":"B","totalnumber":"40","extra":1e2})";
    ConfigRead r = read_config(file, jsonfile);
    ASSERT_TRUE(r.jcfg);
    EXPECT_EQ(r.fields.classname, "A");
    ConfigFields f = r.fields;
    f.classname = "C";
    f.myname = "李/四";
    f.idteacher = true;
    f.totalnumber = 40;
    f.linenumber = -1;
    f.mp4folder = "/媒体/\"x\"\\";
    apply_settings_to_document(*r.jcfg, f);
    const std::string written = write_json(*r.jcfg);
    EXPECT_EQ(written,
              R"({"zzz":[1,{"q":2.50}],"iddebug":false,"classname":"B","extra":1e2,"classname":"C",)"
              R"("iamteacher":true,"idrecordmp4":false,"myname":"李\/四","totalnumber":40,"linenumber":-1,)"
              R"("mp4folder":"\/媒体\/\"x\"\\"})");

    // The duplicate left in front is read at the next start; the slash and
    // the Chinese text read back as they were.
    const ConfigRead next = read_config(written, jsonfile);
    EXPECT_EQ(next.fields.classname, "B");
    EXPECT_EQ(next.fields.myname, "李/四");
    EXPECT_EQ(next.fields.mp4folder, "/媒体/\"x\"\\");
    EXPECT_TRUE(next.fields.idteacher);

    // The debug toggle moves only "iddebug" to the end.
    apply_debug_to_document(*r.jcfg, true);
    EXPECT_EQ(write_json(*r.jcfg),
              R"({"zzz":[1,{"q":2.50}],"classname":"B","extra":1e2,"classname":"C",)"
              R"("iamteacher":true,"idrecordmp4":false,"myname":"李\/四","totalnumber":40,"linenumber":-1,)"
              R"("mp4folder":"\/媒体\/\"x\"\\","iddebug":true})");
}

// "40.0" failed to read as totalnumber, yet the debug toggle writes it back unchanged, because
// only "iddebug" is touched.
TEST(ConfigWrite, FailingValueStaysInTheDocument)
{
    ConfigRead r = read_config(R"({"totalnumber":40.0,"linenumber":5})", jsonfile);
    ASSERT_TRUE(r.jcfg);
    apply_debug_to_document(*r.jcfg, true);
    EXPECT_EQ(write_json(*r.jcfg), R"({"totalnumber":40.0,"linenumber":5,"iddebug":true})");
}

// The folder is everything up to and including the last '/', or empty when there is none; a path
// ending in '/' is returned whole.
TEST(ConfigPath, FolderOfProgramPath)
{
    const std::pair<std::string, std::string> table[] = {
        {"/opt/orvanta/bin/orvanta", "/opt/orvanta/bin/"},
        {"./orvanta", "./"},
        {"orvanta", ""},
        {"/orvanta", "/"},
        {"", ""},
        {"a/b/", "a/b/"},
    };
    for (const auto& [path, folder] : table)
        EXPECT_EQ(folder_of_program_path(path), folder) << path;
}

TEST(ConfigDefault, DocumentHoldsFourPairsInOrder)
{
    EXPECT_EQ(write_json(default_config_document()),
              R"({"app":"orvanta","classname":"","iamteacher":false,"myname":"noname"})");
}

}  // namespace
