#pragma once
// The files of a recording: the mp3 (or mp4) names it is made into, the
// name of the copy of its capture kept for its conversion, the recordings
// folder, and the length of the sound in its files.
#include <QString>
#include <filesystem>
#include <optional>

class Tfrmmain;

// The file a recording is made into (an mp3, or a demonstration's mp4):
// `name` when no file of that name exists and this run has not handed it out
// yet; otherwise the same name with a counter ("_2", "_3", ...) before its
// extension. Nothing is ever overwritten.
QString take_recording_name(Tfrmmain& f, const QString& name);

// Whether a recording's file (an mp3, or a demonstration's mp4) can be made
// in the recordings folder now; `folder` gets that folder as the user writes
// it. Says nothing: each caller tells the user in its own words.
bool recordings_folder_writable(const Tfrmmain& f, QString* folder = nullptr);

// The name of the copy of the capture file kept for the conversion into `mp3`.
QString kept_name_for(const Tfrmmain& f, const QString& mp3);

// `name` as the file system takes it, on each build.
std::filesystem::path fs_path(const QString& name);

// The length of the sound in a WAV (`mp3` false) or mp3 file; nothing when
// it cannot be read.
std::optional<double> file_seconds(const QString& name, bool mp3);
