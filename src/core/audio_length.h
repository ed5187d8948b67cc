#pragma once
// How long the sound in a recording's files lasts, read from the files
// themselves: whether the mp3 a conversion made holds the whole capture.
// A conversion that cannot write all of its mp3 (a full disk) may still end
// with success, leaving a file that is cut short.
#include <istream>
#include <optional>

// The length in seconds of the samples a RIFF/WAVE file holds, by its
// header ("fmt " and "data" chunks), counting only the sample bytes that
// are really there; nothing when the file is no WAVE file.
std::optional<double> wav_seconds(std::istream& in);

// The length in seconds of an MPEG audio layer III file: its whole frames
// from the start (after an ID3v2 tag) up to the first bytes that are not a
// whole frame, so a file cut short counts only what it still holds.
// Nothing when it does not begin with a frame.
std::optional<double> mp3_seconds(std::istream& in);

// True when an mp3 of `mp3` seconds holds a capture of `capture` seconds:
// the encoder adds its delay and pads the last frame, so an mp3 made of a
// whole capture is never shorter than it.
inline bool mp3_holds_capture(double mp3, double capture) { return mp3 >= capture; }
