// The files of a recording: the names it is made into, the recordings
// folder, and the length of the sound in its files.
#include "media/recording_files.h"

#include "app/tfrmmain.h"
#include "core/audio_length.h"
#include "core/recording_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <fstream>

namespace {

std::string u8(const QString& s) { return s.toStdString(); }

// The folder the recordings are written into: mp4folder is put in front of
// their file names as it is (empty: the current directory).
QString recordings_folder(const Tfrmmain& f)
{
    if (f.mp4folder.isEmpty())
        return QDir::currentPath();
    return QFileInfo(QDir::fromNativeSeparators(f.mp4folder) + QStringLiteral("x")).absolutePath();
}

}  // namespace

QString kept_name_for(const Tfrmmain& f, const QString& mp3)
{
    return QString::fromStdString(kept_capture_name(u8(f.tempwavfile), u8(mp3)));
}

QString take_recording_name(Tfrmmain& f, const QString& name)
{
    // The capture kept for it must not take the place of one kept before.
    const std::string free_name = free_file_name(u8(name), [&f](const std::string& candidate) {
        const QString n = QString::fromStdString(candidate);
        return f.recording_names.count(n) > 0 || QFile::exists(n) || QFile::exists(kept_name_for(f, n));
    });
    const QString taken = QString::fromStdString(free_name);
    f.recording_names.insert(taken);
    return taken;
}

std::filesystem::path fs_path(const QString& name)
{
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

// The length of the sound in a WAV (`mp3` false) or mp3 file.
std::optional<double> file_seconds(const QString& name, bool mp3)
{
    std::ifstream in(fs_path(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    return mp3 ? mp3_seconds(in) : wav_seconds(in);
}

bool recordings_folder_writable(const Tfrmmain& f, QString* folder)
{
    const QString where = recordings_folder(f);
    if (folder)
        *folder = QDir::toNativeSeparators(where);
    // Tried by making a file there, as the recording will.
    QTemporaryFile probe(where + QStringLiteral("/.orvanta-XXXXXX"));
    return QFileInfo(where).isDir() && probe.open();
}
