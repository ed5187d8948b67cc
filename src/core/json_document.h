#pragma once
// The JSON document of the configuration file and of control messages.
//
// Unlike common JSON libraries it keeps what other machines and the stored
// file rely on: object members stay in the order read or appended, a key may
// occur more than once (lookups take the first), and numbers keep the exact
// characters they were written with.
#include "core/utf8.h"  // is_valid_utf8

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { Null, False, True, Number, String, Array, Object };

    Kind kind = Kind::Null;
    std::string text;                                        // Number: as written; String: decoded UTF-8
    std::vector<JsonValue> items;                            // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in order, duplicates kept

    JsonValue() = default;
    // Copying and destroying walk the tree with a work list instead of
    // recursing, so a deeply nested document received from the network
    // cannot exhaust the stack.
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept = default;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    static JsonValue object();
    static JsonValue array();
    static JsonValue string(std::string s);
    static JsonValue boolean(bool b);
    static JsonValue number(long long n);

    bool is_object() const { return kind == Kind::Object; }

    // First member with exactly this name, or nullptr.
    const JsonValue* find(std::string_view key) const;
    // Appends a member at the end (duplicates allowed).
    void append(std::string key, JsonValue value);
    // Removes the first member with exactly this name, if any, then appends
    // the new pair at the end: how both writers of the configuration replace a key.
    void replace(std::string_view key, JsonValue value);

    // The text a key is read through: a string's content, a number as
    // written, "true"/"false", "null", and "" for an object or an array.
    std::string value_text() const;
};

// Parses one JSON value that makes up the whole text (white space around it
// allowed). Returns nothing for anything else. Never recurses on the input's
// nesting, so hostile input cannot exhaust the stack. Strings must be valid
// UTF-8; a raw control character inside a string is taken as that character,
// because the writer puts most of them out raw and every text it writes must
// read back. Lone surrogate escapes are refused, and so is a number beyond
// the range of a double (1e400), although its text would be kept as written.
std::optional<JsonValue> parse_json(std::string_view utf8);

// Compact writer: no blanks or line breaks; strings escape only \" \\ \/
// \b \t \n \f \r and write every other character raw; numbers as stored.
std::string write_json(const JsonValue& value);

// One string literal in the writer's form, quotes included.
std::string json_quote(std::string_view utf8);
