#pragma once
// The seat files "newip.txt" and "newname.txt": one entry per line, every
// line ending with a line break, no quoting.
//
//   Linux build:   UTF-8 after the mark EF BB BF, lines end with LF; read
//                  without a mark as UTF-8, a line ends at LF only.
//   Windows build: the system's ANSI code page (with the UTF-8 mark when that
//                  code page is UTF-8), lines end with CR LF; read without a
//                  mark in the ANSI code page, a line ends at CR LF, LF or CR.
//
// In both builds a byte-order mark (UTF-8, UTF-16 LE or BE) selects the
// encoding when reading, and a list read from a marked file is written back
// in that encoding with its mark. Entries are UTF-8 text in the program.
#include "core/build.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TextMark { Utf8, Utf16LE, Utf16BE };

// The system's ANSI code page, provided by the platform on Windows (tests use
// a stand-in). The Linux build does not use it.
struct AnsiCodec {
    std::function<std::string(const std::string&)> ansi_from_utf8;
    std::function<std::string(const std::string&)> utf8_from_ansi;
    bool ansi_is_utf8 = false;   // code page 65001: written with the UTF-8 mark
};

struct SeatFileText {
    std::vector<std::string> lines;
    std::optional<TextMark> mark;   // the mark the file began with
};

// The entries of a seat file's bytes, in the build's rules. A line break at
// the end adds no entry; an empty line in between gives an empty entry.
// Bytes that are not valid UTF-8 are kept as they are, so they are saved back
// unchanged; UTF-16 text is kept as (generalised) UTF-8, lone surrogates too.
SeatFileText decode_seat_file(Build build, std::string_view bytes, const AnsiCodec& ansi = {});

// The bytes of a seat file holding `lines`. `mark` is the mark the list was
// read with, if any. A carriage return or line feed inside an entry is written
// as a blank, so that every entry stays one line.
std::string encode_seat_file(Build build, const std::vector<std::string>& lines,
                             std::optional<TextMark> mark = std::nullopt, const AnsiCodec& ansi = {});

// A codec for the ISO 8859-1 code page: each byte is the character of that
// number. Characters above U+00FF become "?", as Windows does for characters
// its code page lacks.
AnsiCodec latin1_codec();
