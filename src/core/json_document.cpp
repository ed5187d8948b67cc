#include "core/json_document.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <utility>

// ---- JsonValue ------------------------------------------------------------

namespace {

bool has_children(const JsonValue& v)
{
    return !v.items.empty() || !v.members.empty();
}

JsonValue shallow_copy(const JsonValue& v)
{
    JsonValue c;
    c.kind = v.kind;
    c.text = v.text;
    return c;
}

}  // namespace

JsonValue::JsonValue(const JsonValue& other) : kind(other.kind), text(other.text)
{
    // Each pair is a source node whose children still have to be copied into
    // the destination node. Children are reserved before they are added, so
    // the destination pointers stay valid.
    std::vector<std::pair<const JsonValue*, JsonValue*>> work{{&other, this}};
    while (!work.empty()) {
        auto [src, dst] = work.back();
        work.pop_back();
        dst->items.reserve(src->items.size());
        for (const JsonValue& c : src->items)
            dst->items.push_back(shallow_copy(c));
        dst->members.reserve(src->members.size());
        for (const auto& [k, c] : src->members)
            dst->members.emplace_back(k, shallow_copy(c));
        for (std::size_t i = 0; i < src->items.size(); ++i)
            if (has_children(src->items[i]))
                work.emplace_back(&src->items[i], &dst->items[i]);
        for (std::size_t i = 0; i < src->members.size(); ++i)
            if (has_children(src->members[i].second))
                work.emplace_back(&src->members[i].second, &dst->members[i].second);
    }
}

JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other)
        *this = JsonValue(other);
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    if (this != &other) {
        // Take the other value out first: it may be a part of this one.
        JsonValue taken(std::move(other));
        std::swap(kind, taken.kind);
        text.swap(taken.text);
        items.swap(taken.items);
        members.swap(taken.members);
    }
    return *this;
}

JsonValue::~JsonValue()
{
    if (!has_children(*this))
        return;
    // Detach the nested containers into a flat list and free them one by
    // one, each already without children.
    std::vector<JsonValue> pending;
    auto detach = [&pending](JsonValue& v) {
        for (JsonValue& c : v.items)
            if (has_children(c))
                pending.push_back(std::move(c));
        for (auto& m : v.members)
            if (has_children(m.second))
                pending.push_back(std::move(m.second));
        v.items.clear();
        v.members.clear();
    };
    detach(*this);
    while (!pending.empty()) {
        JsonValue v = std::move(pending.back());
        pending.pop_back();
        detach(v);
    }
}

JsonValue JsonValue::object()
{
    JsonValue v;
    v.kind = Kind::Object;
    return v;
}

JsonValue JsonValue::array()
{
    JsonValue v;
    v.kind = Kind::Array;
    return v;
}

JsonValue JsonValue::string(std::string s)
{
    JsonValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

JsonValue JsonValue::boolean(bool b)
{
    JsonValue v;
    v.kind = b ? Kind::True : Kind::False;
    return v;
}

JsonValue JsonValue::number(long long n)
{
    JsonValue v;
    v.kind = Kind::Number;
    v.text = std::to_string(n);
    return v;
}

const JsonValue* JsonValue::find(std::string_view key) const
{
    for (const auto& [name, value] : members)
        if (name == key)
            return &value;
    return nullptr;
}

void JsonValue::append(std::string key, JsonValue value)
{
    members.emplace_back(std::move(key), std::move(value));
}

void JsonValue::replace(std::string_view key, JsonValue value)
{
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first == key) {
            members.erase(it);
            break;
        }
    }
    members.emplace_back(std::string(key), std::move(value));
}

std::string JsonValue::value_text() const
{
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::False: return "false";
    case Kind::True: return "true";
    case Kind::Number:
    case Kind::String: return text;
    case Kind::Array:
    case Kind::Object: break;
    }
    return {};
}

// ---- reading ----------------------------------------------------------------

namespace {

// Builds the tree from the reader's events. Open containers live on an
// explicit stack; a finished one is moved into its parent.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    std::optional<JsonValue> root;

    bool Null() { return add(JsonValue{}); }
    bool Bool(bool b) { return add(JsonValue::boolean(b)); }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool)
    {
        JsonValue v;
        v.kind = JsonValue::Kind::Number;
        v.text.assign(s, len);
        return add(std::move(v));
    }
    bool String(const char* s, rapidjson::SizeType len, bool)
    {
        // A lone "\udc00" escape decodes to bytes that are not UTF-8; such a
        // text is refused like any other invalid text.
        std::string_view text(s, len);
        if (!is_valid_utf8(text))
            return false;
        return add(JsonValue::string(std::string(text)));
    }
    bool Key(const char* s, rapidjson::SizeType len, bool)
    {
        std::string_view text(s, len);
        if (!is_valid_utf8(text) || open_.empty())
            return false;
        keys_.back().assign(text);
        return true;
    }
    bool StartObject() { return open(JsonValue::object()); }
    bool StartArray() { return open(JsonValue::array()); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // Numbers come through RawNumber only; these are never called with the
    // flags we parse with.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

private:
    std::vector<JsonValue> open_;
    std::vector<std::string> keys_;  // the pending key of each open container

    bool add(JsonValue v)
    {
        if (open_.empty()) {
            if (root)
                return false;
            root = std::move(v);
            return true;
        }
        JsonValue& top = open_.back();
        if (top.kind == JsonValue::Kind::Array)
            top.items.push_back(std::move(v));
        else
            top.members.emplace_back(std::move(keys_.back()), std::move(v));
        return true;
    }
    bool open(JsonValue v)
    {
        open_.push_back(std::move(v));
        keys_.emplace_back();
        return true;
    }
    bool close()
    {
        if (open_.empty())
            return false;
        JsonValue done = std::move(open_.back());
        open_.pop_back();
        keys_.pop_back();
        return add(std::move(done));
    }
};

}  // namespace

namespace {

// The writer puts control characters other than \b \t \n \f \r out raw, and
// a hand-edited file may hold a raw tab inside a string. The reader takes such
// a character as itself: inside strings it is escaped before parsing.
std::optional<std::string> escape_raw_controls_in_strings(std::string_view text)
{
    bool any = false;
    for (char c : text)
        any = any || static_cast<unsigned char>(c) < 0x20;
    if (!any)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() + 16);
    bool in_string = false, escaped = false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!in_string) {
            in_string = c == '"';
        } else if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            in_string = false;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::optional<JsonValue> parse_json(std::string_view original)
{
    const std::optional<std::string> lenient = escape_raw_controls_in_strings(original);
    const std::string_view utf8 = lenient ? std::string_view(*lenient) : original;
    // Iterative: the reader keeps its own state on the heap. Numbers come as
    // their text. The reader stops after the value; what follows is checked
    // here against the whole length, so a NUL byte cannot end the text early.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseValidateEncodingFlag | rapidjson::kParseStopWhenDoneFlag;
    rapidjson::MemoryStream stream(utf8.data(), utf8.size());
    rapidjson::Reader reader;
    TreeBuilder builder;
    if (reader.Parse<flags>(stream, builder).IsError() || !builder.root)
        return std::nullopt;
    for (std::size_t i = stream.Tell(); i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return std::nullopt;
    }
    return std::move(builder.root);
}

// ---- writing ----------------------------------------------------------------

std::string json_quote(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

std::string write_json(const JsonValue& value)
{
    std::string out;
    struct Frame {
        const JsonValue* container;
        std::size_t next;
    };
    std::vector<Frame> stack;

    auto emit = [&](const JsonValue& v) {
        switch (v.kind) {
        case JsonValue::Kind::Null: out += "null"; break;
        case JsonValue::Kind::False: out += "false"; break;
        case JsonValue::Kind::True: out += "true"; break;
        case JsonValue::Kind::Number: out += v.text; break;
        case JsonValue::Kind::String: out += json_quote(v.text); break;
        case JsonValue::Kind::Array:
            out += '[';
            stack.push_back({&v, 0});
            break;
        case JsonValue::Kind::Object:
            out += '{';
            stack.push_back({&v, 0});
            break;
        }
    };

    emit(value);
    while (!stack.empty()) {
        const JsonValue& c = *stack.back().container;
        const bool is_array = c.kind == JsonValue::Kind::Array;
        const std::size_t count = is_array ? c.items.size() : c.members.size();
        const std::size_t i = stack.back().next;
        if (i == count) {
            out += is_array ? ']' : '}';
            stack.pop_back();
            continue;
        }
        ++stack.back().next;  // before emit, which may grow the stack
        if (i > 0)
            out += ',';
        if (is_array) {
            emit(c.items[i]);
        } else {
            out += json_quote(c.members[i].first);
            out += ':';
            emit(c.members[i].second);
        }
    }
    return out;
}
