#include "core/config.h"

#include <cstdint>
#include <string_view>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A whole number in decimal notation: an optional sign, then digits only,
// within the 32-bit signed range. "40" counts; "40.0", "1e2", "", " 40" and
// words do not.
std::optional<int> whole_number(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i]))
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1)  // stop before the sum could overflow
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Whether the text reads as a decimal number, and if so whether that number
// is zero. A decimal number here is what a JSON number or a hand-typed one
// looks like: an optional sign, digits with an optional fraction (".5" and
// "5." count), and an optional exponent ("1e2", "0E-3"). No blanks, no
// hexadecimal, no "inf"/"nan". The value is never computed: it is zero
// exactly when every digit before the exponent is 0, so a huge exponent
// cannot overflow anything.
std::optional<bool> decimal_number_is_nonzero(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool any_digit = false;
    bool nonzero = false;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        any_digit = true;
        nonzero = nonzero || s[i] != '0';
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i) {
            any_digit = true;
            nonzero = nonzero || s[i] != '0';
        }
    }
    if (!any_digit)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (i == s.size() || !is_digit(s[i]))
            return std::nullopt;
        while (i < s.size() && is_digit(s[i]))
            ++i;
    }
    if (i != s.size())
        return std::nullopt;
    return nonzero;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A number gives false for zero and true otherwise; else "true"/"false" in
// any letter case.
std::optional<bool> boolean_value(std::string_view s)
{
    if (auto n = decimal_number_is_nonzero(s))
        return *n;
    if (equals_ignoring_case(s, "true"))
        return true;
    if (equals_ignoring_case(s, "false"))
        return false;
    return std::nullopt;
}

// Reads the keys in their fixed order into `r`. Returns false at the first
// read error; the fields not reached keep the values they had.
bool read_keys(const JsonValue* doc, ConfigRead& r)
{
    auto key = [doc](std::string_view name) -> const JsonValue* { return doc ? doc->find(name) : nullptr; };
    ConfigFields& f = r.fields;

    if (const JsonValue* v = key("classname"))
        f.classname = v->value_text();
    if (const JsonValue* v = key("myname"))
        f.myname = v->value_text();

    if (const JsonValue* v = key("totalnumber")) {
        auto n = whole_number(v->value_text());
        if (!n)
            return false;
        f.totalnumber = *n;
    } else {
        f.totalnumber = 32;
    }
    if (const JsonValue* v = key("linenumber")) {
        auto n = whole_number(v->value_text());
        if (!n)
            return false;
        f.linenumber = *n;
    } else {
        f.linenumber = 4;
    }

    if (const JsonValue* v = key("iamteacher")) {
        auto b = boolean_value(v->value_text());
        if (!b)
            return false;
        f.idteacher = *b;
    } else {
        f.idteacher = false;
    }
    if (const JsonValue* v = key("idrecordmp4")) {
        auto b = boolean_value(v->value_text());
        if (!b)
            return false;
        f.idrecordmp4 = *b;
    } else {
        f.idrecordmp4 = false;
    }

    if (const JsonValue* v = key("mp4folder"))
        f.mp4folder = v->value_text();
    else
        f.mp4folder.clear();
    r.log.push_back("mp4folder： " + f.mp4folder);

    if (const JsonValue* v = key("ip")) {
        if (v->kind != JsonValue::Kind::Array)
            return false;
        r.has_ip_array = true;
        for (const JsonValue& seat : v->items) {
            if (!seat.is_object())
                return false;
            const JsonValue* ip = seat.find("ip");
            const JsonValue* name = seat.find("name");
            if (!ip || !name)
                return false;
            r.seats.push_back({ip->value_text(), name->value_text()});
        }
    }

    if (const JsonValue* v = key("iddebug")) {
        auto b = boolean_value(v->value_text());
        if (!b)
            return false;
        f.iddebug = *b;
    }
    return true;
}

}  // namespace

std::string folder_of_program_path(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

JsonValue default_config_document()
{
    JsonValue doc = JsonValue::object();
    doc.append("app", JsonValue::string("orvanta"));
    doc.append("classname", JsonValue::string(""));
    doc.append("iamteacher", JsonValue::boolean(false));
    doc.append("myname", JsonValue::string("noname"));
    return doc;
}

ConfigRead read_config(const std::optional<std::string>& file_bytes, const std::string& jsonfile)
{
    ConfigRead r;
    if (!file_bytes) {
        // First start: defaults in memory only; nothing is logged or written.
        r.jcfg = default_config_document();
        r.fields.totalnumber = 32;
        r.fields.linenumber = 4;
        r.fields.classname = "1";
        r.fields.myname = "noname";
        return r;
    }

    r.log.push_back("load jsonfile:" + jsonfile);
    std::string_view text = *file_bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Text that is not JSON (bytes that are not UTF-8 included), and JSON
    // that is not an object, leave no document: every key reads as absent.
    if (auto doc = parse_json(text); doc && doc->is_object())
        r.jcfg = std::move(doc);

    if (!read_keys(r.jcfg ? &*r.jcfg : nullptr, r))
        r.fields.idteacher = false;  // a bad file never makes a teacher
    return r;
}

void apply_settings_to_document(JsonValue& jcfg, const ConfigFields& fields)
{
    jcfg.replace("classname", JsonValue::string(fields.classname));
    jcfg.replace("iamteacher", JsonValue::boolean(fields.idteacher));
    jcfg.replace("idrecordmp4", JsonValue::boolean(fields.idrecordmp4));
    jcfg.replace("myname", JsonValue::string(fields.myname));
    jcfg.replace("totalnumber", JsonValue::number(fields.totalnumber));
    jcfg.replace("linenumber", JsonValue::number(fields.linenumber));
    jcfg.replace("mp4folder", JsonValue::string(fields.mp4folder));
}

void apply_debug_to_document(JsonValue& jcfg, bool iddebug)
{
    jcfg.replace("iddebug", JsonValue::boolean(iddebug));
}
