#include "core/datagram.h"

#include "core/json_document.h"

std::string decode_utf8_lossy(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b == 0xE0) { len = 3; lo = 0xA0; }
        else if (b == 0xED) { len = 3; hi = 0x9F; }
        else if (b >= 0xE1 && b <= 0xEF) len = 3;
        else if (b == 0xF0) { len = 4; lo = 0x90; }
        else if (b == 0xF4) { len = 4; hi = 0x8F; }
        else if (b >= 0xF1 && b <= 0xF3) len = 4;
        if (len == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; on the first that does
        // not, the bytes taken so far become one U+FFFD and decoding goes on
        // at that byte.
        std::size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (c < min || c > max)
                break;
        }
        if (k == len)
            out.append(bytes.substr(i, len));
        else
            out += replacement;
        i += k;
    }
    return out;
}

ControlFields read_control_message(std::string_view text)
{
    ControlFields r;
    auto doc = parse_json(text);
    if (!doc)
        return r;
    if (!doc->is_object()) {
        r.form = ControlFields::Form::NotObject;
        return r;
    }
    r.form = ControlFields::Form::Object;
    auto read = [&doc](std::string_view key) {
        const JsonValue* v = doc->find(key);
        return v ? v->value_text() : std::string();
    };
    r.classname = read("classname");
    r.cmd = read("cmd");
    r.myname = read("myname");
    r.guid = read("guid");
    return r;
}
