#pragma once
// The Qt-free part of handling one received datagram: turning its bytes into
// text and reading the four values a control message is judged by.
#include "core/utf8.h"  // decode_utf8_lossy

#include <string>
#include <string_view>

struct ControlFields {
    enum class Form {
        NotJson,    // a picture datagram
        NotObject,  // JSON, but not an object: ignored
        Object,     // a control message; the four values below are read
    };
    Form form = Form::NotJson;
    // The first member's value text of each key, "" when absent.
    std::string classname;
    std::string cmd;
    std::string myname;
    std::string guid;
};

ControlFields read_control_message(std::string_view text);
