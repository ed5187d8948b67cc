// The conversions of recordings into their mp3 files: their start, the
// copy of the capture each reads, the verdict on what each made, and the
// following of their ends, with the window and after it has gone.
#include "media/conversions.h"

#include "app/tfrmmain.h"
#include "core/audio_length.h"
#include "core/capture_file.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "core/recording_names.h"
#include "media/recording_files.h"
#include "platform/close_requests.h"
#include "platform/process.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

std::string u8(const QString& s) { return s.toStdString(); }

// How often the window looks whether a conversion has ended.
constexpr int conversion_look_ms = 500;
// How long the program follows its conversions at most once its window has
// gone: a 45-minute lesson's recording takes minutes to convert on an old
// classroom PC (a shut-down waits as long).
constexpr int follow_conversions_ms = 30 * 60 * 1000;

// The conversion of the capture file `wav` into the mp3 file `name`. The
// Linux build quotes both for the shell; the conversion is not waited for.
QString conversion_line(Build build, const QString& wav, const QString& name)
{
    if (build == Build::Windows)
        return QString::fromStdString(mp3_conversion_command_line(u8(wav), u8(name)));
    return QString::fromStdString("ffmpeg -i " + shell_word(u8(wav)) + " -codec:a libmp3lame -qscale:a 3 -f mp3 " +
                                  quoted_file_name(Build::Linux, u8(name)));
}

// Whether an ended conversion made its mp3: it ended with success (or its
// end is unknown) and the mp3 holds the whole capture. A full disk cuts
// the mp3 short while the conversion may still end with success. Whatever
// the capture's length (it may be unknown), an mp3 that is missing or
// holds no sound was not made.
bool mp3_made(const Tfrmmain::PendingConversion& c, ProcessControl::ConversionEnd end)
{
    using End = ProcessControl::ConversionEnd;
    if (end == End::Failed)
        return false;
    const std::optional<double> seconds = file_seconds(c.mp3, true);
    if (!seconds || *seconds <= 0)
        return false;
    return c.capture_seconds < 0 || mp3_holds_capture(*seconds, c.capture_seconds);
}

// A conversion whose end has been learned, and whether it made its mp3.
struct EndedConversion {
    PendingConversion conversion;
    bool made = false;
};

// Takes the conversions that have ended off `pending`; the capture kept for
// one that made its mp3 is let go of.
std::vector<EndedConversion> take_ended_conversions(ProcessControl* processes, std::vector<PendingConversion>& pending)
{
    using End = ProcessControl::ConversionEnd;
    std::vector<EndedConversion> ended;
    for (auto it = pending.begin(); it != pending.end();) {
        End end = End::Unknown;
        try {
            if (processes)
                end = processes->conversion_end(it->id);
        } catch (const std::exception& e) {
            print_error_line(e);
        }
        if (end == End::Running) {
            ++it;
            continue;
        }
        EndedConversion e{*it, mp3_made(*it, end)};
        it = pending.erase(it);
        if (e.made && !e.conversion.kept.isEmpty())
            QFile::remove(e.conversion.kept);
        ended.push_back(e);
    }
    return ended;
}

QString made_line(const QString& mp3) { return QStringLiteral("录音结束，生成文件：") + mp3; }

QString failed_line(const QString& mp3, const QString& kept_file)
{
    return QStringLiteral("录音转换失败：") + mp3 + QStringLiteral("，录音保留在：") + QDir::toNativeSeparators(kept_file);
}

}  // namespace

// Makes the capture file into the mp3 `name`. Until the mp3 is known to be
// made, the capture is also kept under a name of its own (keep_capture):
// the next recording writes the capture file anew at once, and a
// conversion that fails (its folder gone or read-only, a full disk) must
// not take the lesson with it. The conversion reads the kept name, so no
// later recording ever writes into what it reads.
// It is started even while the window closes: a recording ended by closing
// is made into its mp3 all the same, and the program follows the
// conversion to its end after the window has gone
// (follow_conversions_without_window).
void convert_recording(Tfrmmain& f, Build build, const QString& name)
{
    if (!f.context.processes)
        return;
    Tfrmmain::PendingConversion c;
    c.mp3 = name;
    c.capture_seconds = file_seconds(f.tempwavfile, false).value_or(-1);
    const QString kept = kept_name_for(f, name);
    if (keep_capture(build, fs_path(f.tempwavfile), fs_path(kept)))
        c.kept = kept;
    const QString source = c.kept.isEmpty() ? f.tempwavfile : c.kept;
    try {
        c.id = f.context.processes->start_conversion(u8(conversion_line(build, source, name)));
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    f.sound.conversions.push_back(c);
    learn_conversion_ends(f);
}

// Captures kept for conversions that made their mp3 after all while no
// window of this program was there to learn it (it had closed): let go of
// once their mp3 holds them. A capture whose mp3 is missing or short stays,
// and so does one this run has said it keeps.
void let_go_of_converted_captures(Tfrmmain& f)
{
    const QFileInfo capture(f.tempwavfile);
    const QString stem = capture.completeBaseName();
    const QString extension = capture.suffix().isEmpty() ? QString() : "." + capture.suffix();
    for (const QFileInfo& kept :
         capture.absoluteDir().entryInfoList({stem + "_*" + extension}, QDir::Files | QDir::Hidden)) {
        const std::string mp3_stem = kept_capture_mp3_stem(u8(f.tempwavfile), u8(kept.fileName()));
        if (mp3_stem.empty())
            continue;
        const QString mp3 = f.mp4folder + QString::fromStdString(mp3_stem) + QStringLiteral(".mp3");
        const bool pending = std::any_of(f.sound.conversions.begin(), f.sound.conversions.end(),
                                         [&](const Tfrmmain::PendingConversion& c) { return c.mp3 == mp3; });
        if (pending || f.sound.kept_captures.count(kept.absoluteFilePath()) > 0)
            continue;   // still needed, or kept as the log says
        const std::optional<double> captured = file_seconds(kept.filePath(), false);
        const std::optional<double> converted = file_seconds(mp3, true);
        if (captured && converted && mp3_holds_capture(*converted, *captured))
            QFile::remove(kept.filePath());
    }
}

// Whether a conversion of this run still reads the capture file itself:
// its capture could not be kept under a name of its own (the kept name was
// taken, the file system could neither link nor rename it), and a start
// that wrote the capture file anew would write into what it converts.
bool conversion_reads_capture_file(const Tfrmmain& f)
{
    return std::any_of(f.sound.conversions.begin(), f.sound.conversions.end(),
                       [](const Tfrmmain::PendingConversion& c) { return c.kept.isEmpty(); });
}

void learn_conversion_ends(Tfrmmain& f)
{
    for (const EndedConversion& ended : take_ended_conversions(f.context.processes.get(), f.sound.conversions)) {
        const PendingConversion& c = ended.conversion;
        if (ended.made) {
            f.log(made_line(c.mp3));
            continue;
        }
        QString kept = c.kept;
        if (kept.isEmpty()) {
            // Nothing has written the capture file anew yet: no start
            // frees it while a conversion of this run reads it, and a start
            // learns that conversion's end first.
            const QString name = kept_name_for(f, c.mp3);
            if (QFile::rename(f.tempwavfile, name))
                kept = name;
        }
        const QString kept_file = QFileInfo(kept.isEmpty() ? f.tempwavfile : kept).absoluteFilePath();
        if (!kept.isEmpty())
            f.sound.kept_captures.insert(kept_file);
        const QString failed = failed_line(c.mp3, kept_file);
        f.log(failed);
        // Said in the window too: the lesson's sound is only in the kept
        // capture until somebody makes its mp3.
        if (!f.closing())
            tell_user(&f, QStringLiteral("conversion"), QApplication::applicationName(), failed);
    }
    auto& pending = f.sound.conversions;
    if (pending.empty() || f.closing()) {
        // Once the window closes, the program follows what is left after the
        // window has gone (follow_conversions_without_window).
        if (f.Timerconversions)
            f.Timerconversions->stop();
        return;
    }
    if (!f.Timerconversions) {
        f.Timerconversions = new QTimer(&f);
        f.Timerconversions->setInterval(conversion_look_ms);
        QObject::connect(f.Timerconversions, &QTimer::timeout, &f, [&f] { learn_conversion_ends(f); });
    }
    if (!f.Timerconversions->isActive())
        f.Timerconversions->start();
}

ConversionsLeft take_conversions_left(Tfrmmain& f)
{
    ConversionsLeft left;
    left.pending = std::move(f.sound.conversions);
    f.sound.conversions.clear();
    left.capture = f.tempwavfile;
    return left;
}

void follow_conversions_without_window(ProcessControl& processes, ConversionsLeft left)
{
    const auto say = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    const auto bound = std::chrono::milliseconds(follow_conversions_ms);
    const auto since = std::chrono::steady_clock::now();
    auto& pending = left.pending;
    while (!pending.empty()) {
        for (const EndedConversion& ended : take_ended_conversions(&processes, pending)) {
            const PendingConversion& c = ended.conversion;
            // The capture file itself is not renamed now: another run may
            // already record into it.
            say(ended.made ? made_line(c.mp3)
                           : failed_line(c.mp3, QFileInfo(c.kept.isEmpty() ? left.capture : c.kept).absoluteFilePath()));
        }
        if (pending.empty() || std::chrono::steady_clock::now() - since >= bound)
            break;
        if (close_requested_within(conversion_look_ms)) {
            for (const PendingConversion& c : pending)
                say(QStringLiteral("conversion of ") + c.mp3 + QStringLiteral(" still running when the program was ended"));
            return;
        }
    }
    for (const PendingConversion& c : pending)
        say(QStringLiteral("conversion of ") + c.mp3 + QStringLiteral(" still running after ") +
            QString::number(follow_conversions_ms / 1000) + QStringLiteral(" s"));
}
