// Feeds arbitrary datagram payloads through the receiver's pure steps:
// decoding, reading the control values, and for objects a write and re-read.
#include "core/datagram.h"
#include "core/json_document.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Identical payloads give identical, valid text; valid text stays as it is.
    const std::string text = decode_utf8_lossy(bytes);
    check(text == decode_utf8_lossy(bytes));
    check(is_valid_utf8(text));
    check(decode_utf8_lossy(text) == text);
    check(is_valid_utf8(bytes) == (text == bytes));

    // Whatever parses straight from the bytes was valid UTF-8.
    if (parse_json(bytes))
        check(is_valid_utf8(bytes));

    const ControlFields fields = read_control_message(text);
    if (fields.form != ControlFields::Form::Object)
        return 0;

    const auto doc = parse_json(text);
    check(doc && doc->is_object());
    const JsonValue copy = *doc;
    const std::string written = write_json(*doc);
    check(write_json(copy) == written);

    // Control characters other than the escaped few are written raw, and raw
    // control characters are not JSON; everything else must read back to the
    // same document and the same control values.
    for (char c : written)
        if (static_cast<unsigned char>(c) < 0x20)
            return 0;
    const auto again = parse_json(written);
    check(again.has_value());
    check(write_json(*again) == written);
    const ControlFields reread = read_control_message(written);
    check(reread.form == fields.form);
    check(reread.classname == fields.classname && reread.cmd == fields.cmd);
    check(reread.myname == fields.myname && reread.guid == fields.guid);
    return 0;
}
