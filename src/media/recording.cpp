// Sound recording: the start and the stop of a recording as each build
// does them, the class's recording, the record button and the elapsed-time
// clock of the record and demonstration buttons. The capture lives in
// media/capture, the conversions into mp3 in media/conversions, the files
// and folders in media/recording_files.
#include "media/recording.h"

#include "app/tfrmmain.h"
#include "core/capture_file.h"
#include "core/clock_text.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "core/messages.h"
#include "media/conversions.h"
#include "media/recording_files.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

// ---- start and stop ------------------------------------------------------------

namespace {

// Said in a box that waits for nobody: a student's machine that cannot
// record goes on obeying its class ("on", "shutdown") with the box open.
// One box says why recordings do not start or stop (each "recorderbegin"
// of a lesson would say it again); failed conversions have their own.
void show_message(Tfrmmain& f, const QString& text)
{
    tell_user(&f, QStringLiteral("recording"), QApplication::applicationName(), text);
}

// What the window says when the capture of `file` could not start or stop:
// a file that cannot be written is not a fault of the sound device.
QString capture_error_text(const QString& file, const std::exception& e)
{
    if (dynamic_cast<const CaptureFileError*>(&e))
        return QStringLiteral("录音文件不可写：") + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) +
               QStringLiteral("（") + QString::fromUtf8(e.what()) + QStringLiteral("）");
    return QStringLiteral("设备不识别或不支持。") + QString::fromUtf8(e.what());
}

// A timer is switched on only when it is off, so a running clock keeps its beat.
void enable_timer(QTimer* t, bool on)
{
    if (on && !t->isActive())
        t->start();
    else if (!on)
        t->stop();
}

std::string u8(const QString& s) { return s.toStdString(); }

// The quoted mp3 file the Linux recorder writes, named by the start's time.
QString recorder_mp3_file(Tfrmmain& f, const QString& folder, const QString& stamp)
{
    const QString name = take_recording_name(f, folder + stamp + QStringLiteral(".mp3"));
    return QString::fromStdString(quoted_file_name(Build::Linux, u8(name)));
}

QString recorder_line(const QString& quoted_file)
{
    return QString::fromStdString(recorder_command_line(u8(quoted_file)));
}

// A recording whose mp3 could not be written is not started: the window
// says why.
bool sound_folder_writable(Tfrmmain& f)
{
    QString folder;
    if (recordings_folder_writable(f, &folder))
        return true;
    const QString text = QStringLiteral("录音文件夹不可写：") + folder;
    f.log(text);
    show_message(f, text);
    return false;
}

// The capture could no longer write its file: the recording ends as its
// stop ends it, and what was captured is made into its mp3.
void capture_failed(Tfrmmain& f, Build build, const RecordingState* capture, const QString& why)
{
    if (f.FMicrophone.get() != capture || !f.isRecording())
        return;   // already ended
    const QString text = QStringLiteral("录音文件写入失败，录音已停止：") + why;
    f.log(text);
    record_end(f, build);
    show_message(f, text);
}

// Once a shut-down is under way no recording starts: the machine is
// powering off, and a recording started now would be cut by it.
bool refused_for_shutdown(Tfrmmain& f)
{
    if (!f.shutting_down)
        return false;
    f.log(QStringLiteral("shutdown under way: no recording started"));
    return true;
}

}  // namespace

QString record_caption(const Tfrmmain& f)
{
    if (f.sound.stage == SoundRecording::Stage::Idle)
        return f.idteacher && f.sound.class_records ? f.recording : f.recordstr;
    return f.sound.ticked ? QString::fromStdString(clock_text(tag(f.Timermp3))) : f.recording;
}

void show_record_caption(Tfrmmain& f) { f.cmdrecord->setText(record_caption(f)); }

void record_begin(Tfrmmain& f, Build build, const QString& mp3file)
{
    if (refused_for_shutdown(f))
        return;
    if (f.sound.stopping()) {
        // A stop is waiting to finish; starting now would be ended by it at once.
        f.sound.start_after_stop = mp3file;
        return;
    }
    const auto already_recording = [&f] {
        if (f.isRecording())
            f.log(QStringLiteral("mp3recordbegin 已经在录音了，不再录音。"));
        return f.isRecording();
    };
    if (already_recording() || !sound_folder_writable(f))
        return;
    // Conversions that have ended are learned first: one that failed keeps
    // its capture before the capture file is written anew. A conversion
    // still running reads its own kept copy, so the start does not wait
    // for it, whichever run started it.
    learn_conversion_ends(f);
    let_go_of_converted_captures(f);
    // Another run of the program on this machine, started from the same
    // folder, may be recording into the same capture file: deleting it would
    // lose that run's recording.
    const std::string writer =
        f.context.processes ? f.context.processes->writer_of(QFile::encodeName(f.tempwavfile).toStdString()) : "";
    if (!writer.empty()) {
        f.log(QStringLiteral("no recording: ") + f.tempwavfile + QStringLiteral(" is being recorded into by ") +
              QString::fromStdString(writer));
        // Said in the window too, as a device that cannot record is: the
        // user sees why nothing records.
        show_message(f, QStringLiteral("不能开始录音：") + f.tempwavfile + QStringLiteral(" 正被另一个程序录音（") +
                            QString::fromStdString(writer) + QStringLiteral("）。"));
        return;
    }
    // A capture file still read (by a conversion of this run that has no
    // kept copy, or on Windows by a program that holds it) must not be
    // written anew: that would change what is being made into an mp3. A
    // folder that cannot be written is said as such: waiting cannot help.
    const FreedCapture freed = conversion_reads_capture_file(f)
                                   ? FreedCapture{FreedCapture::Outcome::Held, {}}
                                   : free_capture_file(fs_path(f.tempwavfile));
    if (freed.outcome == FreedCapture::Outcome::NotWritable) {
        const CaptureFileError why(freed.reason);
        const QString text = capture_error_text(f.tempwavfile, why);
        f.log(text);
        show_message(f, text);
        return;
    }
    if (freed.outcome == FreedCapture::Outcome::Held) {
        f.log(QStringLiteral("no recording: ") + f.tempwavfile + QStringLiteral(" cannot be deleted"));
        show_message(f, QStringLiteral("不能开始录音：") + f.tempwavfile +
                            QStringLiteral(" 无法删除，它可能仍在被转换成 mp3。请稍后再试。"));
        return;
    }
    f.sound.stage = SoundRecording::Stage::Recording;
    f.sound.ticked = false;
    f.FMicrophone = f.audio_input ? f.audio_input() : default_audio_input();

    if (f.FMicrophone) {
        f.FMicrophone->failed = [&f, build, capture = f.FMicrophone.get()](const QString& why) {
            capture_failed(f, build, capture, why);
        };
        try {
            f.FMicrophone->setOutputLocation(mp3file);
            f.FMicrophone->record();
            show_record_caption(f);
            enable_timer(f.Timermp3, true);
        } catch (const std::exception& e) {
            show_message(f, capture_error_text(mp3file, e));
            f.sound.stage = SoundRecording::Stage::Idle;
        }
        return;
    }

    if (build == Build::Windows) {
        show_message(f, QStringLiteral("没有可用的麦克风。"));
        f.sound.stage = SoundRecording::Stage::Idle;
        return;
    }

    // Linux without an input: a background ffmpeg records straight into the mp3.
    show_record_caption(f);
    enable_timer(f.Timermp3, true);
    f.KillProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
    f.tempmp3file = recorder_mp3_file(f, f.mp4folder, f.file_time_stamp());
    const QString line = recorder_line(f.tempmp3file);
    try {
        f.RunProg(line, ProgRole::Recorder);
        f.log_stamped(line);
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    f.PDelay(300);
}

void record_end(Tfrmmain& f, Build build)
{
    if (!f.isRecording()) {
        f.log(QStringLiteral("不是录音状态，不必停止操作"));
        // The latest request wins: a start that waits for a running stop is dropped.
        f.sound.start_after_stop.reset();
        return;
    }
    // Linux: the stop pauses before it finishes (below); Windows: at once.
    f.sound.stage = build == Build::Linux ? SoundRecording::Stage::Stopping : SoundRecording::Stage::Idle;
    f.sound.for_class = false;
    f.cmdencoder->setEnabled(true);
    set_tag(f.Timermp3, 0);
    f.log_stamped(QStringLiteral("Stop Mp3Recording."));
    QString name = f.mp4folder + f.file_time_stamp();

    if (build == Build::Windows) {
        if (!f.FMicrophone)
            return;
        // An input that gave up by itself is stopped all the same: that
        // completes its file, which still holds what was recorded.
        try {
            f.FMicrophone->stop();
            show_record_caption(f);
            enable_timer(f.Timermp3, false);
            name = take_recording_name(f, name + QStringLiteral(".mp3"));
            convert_recording(f, Build::Windows, name);
        } catch (const std::exception& e) {
            show_message(f, capture_error_text(f.tempwavfile, e));
        }
        return;
    }

    // Linux: the clock stops before the wait, and ticks and starts that come in
    // during it wait for the stop to finish.
    enable_timer(f.Timermp3, false);
    f.PDelay(100);
    bool captured = false;
    if (f.FMicrophone) {   // also when it gave up by itself, as above
        try {
            f.FMicrophone->stop();
            captured = true;
        } catch (const std::exception& e) {
            show_message(f, capture_error_text(f.tempwavfile, e));
        }
    }
    // Finished here, or already by record_end_now during the pause.
    f.sound.stage = SoundRecording::Stage::Idle;
    show_record_caption(f);
    enable_timer(f.Timermp3, false);
    f.StopProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
    if (captured) {
        // Made into an mp3 as the Windows build does, so the next recording,
        // which deletes the capture file, cannot lose this one.
        name = take_recording_name(f, name + QStringLiteral(".mp3"));
        convert_recording(f, Build::Linux, name);
    }
    if (f.sound.start_after_stop) {
        const QString mp3file = *f.sound.start_after_stop;
        f.sound.start_after_stop.reset();
        record_begin(f, build, mp3file);
    }
}

void record_end_now(Tfrmmain& f, Build build)
{
    // A Linux stop that waits in its pause (Stopping) has not yet finished
    // the capture: this finishes it instead, and the stop, once its pause is
    // over, finds nothing left to finish.
    const bool running = f.isRecording();
    if (f.sound.stage == SoundRecording::Stage::Idle)
        return;
    f.sound.start_after_stop.reset();
    f.sound.for_class = false;
    if (running) {
        f.sound.stage = SoundRecording::Stage::Idle;
        f.cmdencoder->setEnabled(true);
        set_tag(f.Timermp3, 0);
        f.log_stamped(QStringLiteral("Stop Mp3Recording."));
    }
    enable_timer(f.Timermp3, false);
    show_record_caption(f);
    const QString stamp = f.file_time_stamp();
    // Taken from the window, so that the waiting stop finds no capture left
    // to finish and makes no second mp3 of it.
    const std::unique_ptr<RecordingState> capture = std::move(f.FMicrophone);
    if (capture) {
        try {
            if (f.exiting())
                capture->stop_at_exit();
            else
                capture->stop();
            const QString name = take_recording_name(f, f.mp4folder + stamp + QStringLiteral(".mp3"));
            convert_recording(f, build, name);
        } catch (const std::exception& e) {
            print_error_line(e);
        }
    }
    if (build == Build::Linux)
        f.StopProg(QStringLiteral("ffmpeg"), ProgRole::Recorder);
}

void end_class_recording(Tfrmmain& f)
{
    if (!f.sound.class_records)
        return;
    if (f.isRecording())
        f.mp3recordend();
    const Sender me{f.myguid.toStdString(), f.classname.toStdString(), f.myname.toStdString()};
    f.sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderEnd, me)));
    class_recording_ended(f);
}

void class_recording_ended(Tfrmmain& f)
{
    // Nothing of the class's recording is left to end: a button that said
    // so while this machine itself records nothing goes back to idle.
    if (f.sound.stage == SoundRecording::Stage::Idle)
        show_record_caption(f);
}

// ---- the window's handlers --------------------------------------------------------

void Tfrmmain::cmdrecordClick(QObject*)
{
    // A start or a stop may wait (the recorder's start, the Linux stop's
    // pause), and clicks are handled during that wait. A click handled inside it would send its
    // message before the one of the click it interrupts, and the class would
    // end up recording while this button shows idle, or the other way round.
    // So it waits its turn: taken after the click under way, in order.
    if (sound.click_under_way) {
        ++sound.clicks_waiting;
        return;
    }
    struct ClickUnderWay {
        Tfrmmain& w;
        explicit ClickUnderWay(Tfrmmain& f) : w(f) { w.sound.click_under_way = true; }
        ~ClickUnderWay()
        {
            w.sound.click_under_way = false;
            w.sound.clicks_waiting = 0;
        }
    } under_way(*this);

    for (;;) {
        const Sender me{myguid.toStdString(), classname.toStdString(), myname.toStdString()};
        // A student's click changes no other button: its shut-down button is hidden anyway.
        // A teacher's click after its "recorderbegin" ends the class's
        // recording, whether or not its own recording could start.
        // The button reads "录音" (recordstr) exactly then.
        if (sound.stage == SoundRecording::Stage::Idle && !(idteacher && sound.class_records)) {
            if (shutting_down) {
                // The machine is powering off: nothing is started, nor asked of the class.
                log(QStringLiteral("shutdown under way: no recording started"));
            } else {
                log(QStringLiteral("开始录音..."));
                mp3recordbegin(tempwavfile);
                // A shut-down that began while the start waited leaves the
                // class alone too: nothing here could end its recording later.
                if (idteacher && !shutting_down) {
                    sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderBegin, me)));
                    // The class records though this machine does not (its
                    // folder cannot be written, it has no input): the
                    // button shows that its next click ends that.
                    if (sound.stage == SoundRecording::Stage::Idle)
                        show_record_caption(*this);
                }
            }
        } else {
            mp3recordend();
            if (idteacher) {
                sendcmdudp(QString(), QString::fromStdString(build_message(MessageKind::RecorderEnd, me)));
                class_recording_ended(*this);
            }
        }
        // Clicks on a closing window start nothing more.
        if (sound.clicks_waiting == 0 || closing())
            return;
        --sound.clicks_waiting;
    }
}

void Tfrmmain::mp3recordbegin(const QString& mp3file) { record_begin(*this, this_build, mp3file); }

void Tfrmmain::mp3recordend() { record_end(*this, this_build); }

void Tfrmmain::Timermp3Timer(QObject*)
{
    if (sound.stopping())
        return;   // a stopping recording owns the buttons until it has finished
    const qint64 n = tag(Timermp3) + 1;
    set_tag(Timermp3, n);
    const QString clock = QString::fromStdString(clock_text(n));
    if (isRecording()) {
        sound.ticked = true;
        show_record_caption(*this);
        cmdencoder->setEnabled(false);
        return;
    }
    // The timer runs for a demonstration: its own mp4, not the setting, says
    // which clock it shows and whether late machines are called in.
    cmdrecord->setEnabled(false);
    if (demonstration_mp4) {
        cmdencoder->setText(QStringLiteral("录/演 ") + clock);
        if (is_onbroading_tick(n))
            sendbroading();
    } else {
        cmdencoder->setText(QStringLiteral("演示 ") + clock);
    }
}
