#include "core/json_document.h"

// Not built yet.
JsonValue JsonValue::object()
{
    JsonValue v;
    v.kind = Kind::Object;
    return v;
}
std::string write_json(const JsonValue&) { return "{}"; }
