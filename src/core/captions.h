#pragma once
// Button captions that double as state: handlers compare a button's caption
// with these whole texts, access-key marks included.
#include "core/build.h"

#include <string>

struct Captions {
    std::string playstr;
    std::string playing;
    std::string encodestr;
    std::string encoding;
    std::string encode_mp4_str;
    std::string recordstr;
    std::string recording;
    std::string exit_suffix;   // appended to the exit button's design caption
};

Captions captions_for(Build build);
