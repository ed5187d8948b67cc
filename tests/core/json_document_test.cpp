/*
 * Tests for the JSON reader and writer used by the configuration and message code. parse_json
 * accepts exactly one JSON value with surrounding white space and returns nothing otherwise.
 * write_json writes the value back compactly, keeping member order, duplicate keys and number text
 * as read. find, replace and append edit objects in place, and parsing, copying, writing and
 * destroying must all cope with very deep nesting.
 */
#include "core/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RoundTrip {
    std::string input;
    std::string written;  // write_json(parse_json(input))
};

// Compact output, members and duplicates in order, numbers exactly as read,
// and only the writer's few escapes.
const RoundTrip round_trips[] = {
    {"{}", "{}"},
    {"[]", "[]"},
    {" \t\r\n{ \"a\" : 1 , \"b\" : [ true , false , null ] }\n ", R"({"a":1,"b":[true,false,null]})"},
    {R"({"n":[1e2,-0,12.50,0.0,1E+2,-1.5e-7,123456789012345678901234567890]})",
     R"({"n":[1e2,-0,12.50,0.0,1E+2,-1.5e-7,123456789012345678901234567890]})"},
    {R"({"k":"A","k":"B"})", R"({"k":"A","k":"B"})"},
    {R"({"z":1,"a":2,"m":3})", R"({"z":1,"a":2,"m":3})"},
    {R"("a/b")", R"("a\/b")"},
    {R"("a\/b")", R"("a\/b")"},
    {R"("\"\\\b\t\n\f\r")", R"("\"\\\b\t\n\f\r")"},
    {R"("\u0001\u001f")", "\"\x01\x1f\""},  // other control characters raw
    {R"("\u4e2d\u6587")", "\"中文\""},
    {"\"中文\"", "\"中文\""},
    {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
    {"42", "42"},
    {" null ", "null"},
    {"[[[[]]],{}]", "[[[[]]],{}]"},
};

TEST(JsonDocument, WritesWhatItReadsCompactlyAndExactly)
{
    for (const auto& c : round_trips) {
        auto v = parse_json(c.input);
        ASSERT_TRUE(v) << c.input;
        EXPECT_EQ(write_json(*v), c.written) << c.input;
    }
}

// Besides syntax errors, parse_json refuses a leading byte-order mark, comments, non-JSON white
// space such as vertical tab, invalid UTF-8, lone surrogate escapes, and a number too large for a
// double, even though accepted numbers keep their text.
TEST(JsonDocument, RefusesWhatIsNotOneJsonValue)
{
    const std::string bad[] = {
        "",
        "   ",
        "{",
        "{}}",
        "{} {}",
        "{} x",
        std::string("{}\0", 3),          // a NUL after the value is not white space
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "{\"a\" 1}",
        "01",
        "1.",
        ".5",
        "+1",
        "NaN",
        "tru",
        "\"\\x41\"",
        "\"\\ud800\"",                   // lone surrogates
        "\"\\udc00\"",
        "\"\xC3\"",                      // not UTF-8
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\xEF\xBB\xBF{}",                // a byte-order mark is the caller's business
        "/* c */ {}",
        "\"a\" \x0B",                    // vertical tab is not JSON white space
        "1e400",                         // beyond a double: the reader refuses it
    };
    for (const auto& text : bad)
        EXPECT_FALSE(parse_json(text)) << text;
}

// value_text gives a string's unescaped content, a number's original text and the literal for
// true, false and null; objects and arrays give empty text.
TEST(JsonDocument, ValueTextOfEachKind)
{
    auto v = parse_json(R"({"s":"a\"b","n":12.50,"t":true,"f":false,"z":null,"o":{"x":1},"a":[1]})");
    ASSERT_TRUE(v);
    const std::pair<const char*, const char*> cases[] = {
        {"s", "a\"b"}, {"n", "12.50"}, {"t", "true"}, {"f", "false"}, {"z", "null"}, {"o", ""}, {"a", ""},
    };
    for (const auto& [key, text] : cases) {
        const JsonValue* m = v->find(key);
        ASSERT_NE(m, nullptr) << key;
        EXPECT_EQ(m->value_text(), text) << key;
    }
    EXPECT_EQ(v->find("missing"), nullptr);
}

// After replace, find sees the old second "k" ("B") first, because the new "C" was appended after
// it.
TEST(JsonDocument, FindTakesTheFirstAndReplaceRemovesTheFirstThenAppends)
{
    auto v = parse_json(R"({"k":"A","x":0,"k":"B"})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->find("k")->text, "A");
    v->replace("k", JsonValue::string("C"));
    EXPECT_EQ(write_json(*v), R"({"x":0,"k":"B","k":"C"})");
    EXPECT_EQ(v->find("k")->text, "B");
    v->replace("new", JsonValue::number(-7));
    EXPECT_EQ(write_json(*v), R"({"x":0,"k":"B","k":"C","new":-7})");
    EXPECT_EQ(v->find("K"), nullptr);  // names are case-sensitive
}

TEST(JsonDocument, KeepsEmbeddedNulFromAnEscape)
{
    auto v = parse_json(R"({"a\u0000b":"x\u0000y"})");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->members.size(), 1u);
    EXPECT_EQ(v->members[0].first, std::string("a\0b", 3));
    EXPECT_EQ(v->members[0].second.text, std::string("x\0y", 3));
}

TEST(JsonDocument, DeepNestingParsesCopiesWritesAndFreesWithoutRecursion)
{
    constexpr std::size_t depth = 100000;
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    auto v = parse_json(text);
    ASSERT_TRUE(v);
    JsonValue copy = *v;
    EXPECT_EQ(write_json(copy), text);

    std::string objects;
    for (std::size_t i = 0; i < depth; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(depth, '}');
    auto o = parse_json(objects);
    ASSERT_TRUE(o);
    EXPECT_EQ(write_json(*o), objects);

    EXPECT_FALSE(parse_json(std::string(depth, '[')));  // unclosed
}

// Assigning a child to its own parent, by move or by copy, must keep the child's contents even
// though the assignment replaces the items that held it.
TEST(JsonDocument, MoveFromOwnChildKeepsTheChild)
{
    auto v = parse_json(R"([[1,[2]],3])");
    ASSERT_TRUE(v);
    *v = std::move(v->items[0]);
    EXPECT_EQ(write_json(*v), "[1,[2]]");
    JsonValue w = *v;
    w = w.items[1];
    EXPECT_EQ(write_json(w), "[2]");
}

}  // namespace

TEST(JsonDocument, EveryStringTheWriterWritesReadsBack)
{
    // The writer escapes only \b \t \n \f \r among the control characters; the
    // reader takes the others (and a hand-typed raw tab) as themselves.
    std::string all;
    for (int c = 0; c < 0x20; ++c)
        all += char(c);
    JsonValue doc = JsonValue::object();
    doc.append("name", JsonValue::string(all + "名/\\\""));
    const auto back = parse_json(write_json(doc));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->find("name")->text, all + "名/\\\"");

    // The 13-byte literal holds a raw tab and a raw NUL inside the string, and this reader accepts
    // both.
    const auto tab = parse_json(std::string("{\"a\":\"x\ty\0z\"}", 13));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->find("a")->text, std::string("x\ty\0z", 5));
    EXPECT_FALSE(parse_json("{\"a\":1,\u0001}"));   // outside strings they stay errors
}
