/*
 * Tests that turn received datagram bytes into text and read a control message from that text.
 * decode_utf8_lossy must always return valid UTF-8, putting U+FFFD in place of bad input.
 * read_control_message then classifies the text as a JSON object, other JSON or not JSON, and
 * pulls out four string fields.
 */
#include "core/datagram.h"
#include "core/json_document.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The UTF-8 encoding of U+FFFD, the replacement character.
const std::string fffd = "\xEF\xBF\xBD";

// A truncated multi-byte sequence becomes one replacement, while each byte that cannot start or
// continue a valid sequence gets its own: the surrogate's three bytes give three. NUL bytes pass
// through unchanged.
TEST(Datagram, DecodeReplacesEachMalformedSequenceOnce)
{
    const std::pair<std::string, std::string> table[] = {
        {"", ""},
        {"plain {\"a\":1}", "plain {\"a\":1}"},
        {"中文 \xF0\x9F\x98\x80", "中文 \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x80", fffd},
        {"\xFF\xFE", fffd + fffd},
        {"\xC0\xAF", fffd + fffd},                  // overlong: both bytes are invalid starts
        {"\xE4\xB8", fffd},                         // truncated at the end: one replacement
        {"\xE4\xB8x", fffd + "x"},                  // truncated before ASCII
        {"\xE4\xB8\xE4\xB8\xAD", fffd + "中"},      // truncated before a valid sequence
        {"\xED\xA0\x80", fffd + fffd + fffd},       // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98", fffd},
        {"\xF5\x80", fffd + fffd},
        {"\x89PNG\r\n\x1A\n", fffd + "PNG\r\n\x1A\n"},
    };
    for (const auto& [bytes, text] : table) {
        EXPECT_EQ(decode_utf8_lossy(bytes), text);
        EXPECT_TRUE(is_valid_utf8(decode_utf8_lossy(bytes)));
    }
}

// A missing field reads as empty, and non-string values give their JSON text ("7", "null", "true",
// "12.50"), but arrays and objects give empty. The first of duplicate keys wins, so the On
// message, which carries "guid" twice, still reads "{G}". A Shutdown message carries no myname.
TEST(Datagram, ReadsTheFourValuesOfAControlMessage)
{
    using F = ControlFields::Form;
    struct Case {
        std::string text;
        F form;
        std::string classname, cmd, myname, guid;
    };
    const Case table[] = {
        {build_message(MessageKind::On, {"{G}", "三班", "a/b"}), F::Object, "三班", "on", "a/b", "{G}"},
        {build_message(MessageKind::Shutdown, {"{G}", "A", "x"}), F::Object, "A", "shutdown", "", "{G}"},
        {R"( {"cmd":"online"} )", F::Object, "", "online", "", ""},
        {R"({"guid":"1","guid":"2","cmd":7,"classname":null,"myname":[1]})", F::Object, "null", "7", "", "1"},
        {R"({"cmd":12.50,"classname":true,"myname":{"a":1}})", F::Object, "true", "12.50", "", ""},
        {"{}", F::Object, "", "", "", ""},
        {"[]", F::NotObject, "", "", "", ""},
        {"\"online\"", F::NotObject, "", "", "", ""},
        {"100", F::NotObject, "", "", "", ""},
        {"", F::NotJson, "", "", "", ""},
        {"{\"cmd\":\"on\"}x", F::NotJson, "", "", "", ""},
        {decode_utf8_lossy("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"), F::NotJson, "", "", "", ""},
        {decode_utf8_lossy("{\"cmd\":\"on\",\"myname\":\"\xFF\"}"), F::Object, "", "on", fffd, ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.text);
        const ControlFields r = read_control_message(c.text);
        EXPECT_EQ(r.form, c.form);
        EXPECT_EQ(r.classname, c.classname);
        EXPECT_EQ(r.cmd, c.cmd);
        EXPECT_EQ(r.myname, c.myname);
        EXPECT_EQ(r.guid, c.guid);
    }
}

// 200000 brackets nested inside the object must parse without exhausting the stack, and 200000
// unclosed braces are simply not JSON.
TEST(Datagram, DeeplyNestedDatagramIsReadWithoutCrashing)
{
    const std::string deep = "{\"cmd\":\"online\",\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ(read_control_message(deep).cmd, "online");
    EXPECT_EQ(read_control_message(std::string(200000, '{')).form, ControlFields::Form::NotJson);
}

}  // namespace
