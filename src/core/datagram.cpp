/*
 * Parses a datagram's text as JSON and sorts it into a picture, a non-object or a control message.
 */
#include "core/datagram.h"

#include "core/json_document.h"

ControlFields read_control_message(std::string_view text)
{
    ControlFields r;
    auto doc = parse_json(text);
    // Text that does not parse keeps the default form NotJson and empty values.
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
