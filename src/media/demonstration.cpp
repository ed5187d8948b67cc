#include "app/tfrmmain.h"
#include "core/build.h"
#include "core/capture_size.h"
#include "core/command_lines.h"
#include "core/error_line.h"
#include "core/messages.h"
#include "core/time_stamp.h"
#include "media/recording.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

namespace {

// Leaves the pressed button focused and enabled however the path ends, so
// the two stream buttons are never both left disabled. A disabled button
// cannot take the focus, so it is enabled first; nothing runs in between,
// so no one sees the other order.
class FinishPressed {
public:
    explicit FinishPressed(QToolButton* pressed) : pressed_(pressed) {}
    ~FinishPressed()
    {
        pressed_->setEnabled(true);
        pressed_->setFocus();
    }
    FinishPressed(const FinishPressed&) = delete;
    FinishPressed& operator=(const FinishPressed&) = delete;

private:
    QToolButton* pressed_;
};

// The screen size as the platform reports it, each side truncated.
QSize reported_screen_size()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {0, 0};
    const QSizeF size = screen->size();
    return {screen_dimension(size.width()), screen_dimension(size.height())};
}

QString control_message(MessageKind kind, const Tfrmmain& w)
{
    return QString::fromStdString(
        build_message(kind, Sender{w.myguid.toStdString(), w.classname.toStdString(), w.myname.toStdString()}));
}

// Starting the external program: an error there goes to standard output and
// the handler goes on.
template <class Start> void start_program(Start start)
{
    try {
        start();
    } catch (const std::exception& e) {
        print_error_line(e);
    } catch (...) {
        print_error_line(std::runtime_error("unknown error"));
    }
}

}  // namespace

// Click handler of both stream buttons: cmdencoder (tag 1) demonstrates this
// screen, cmdplay (tag 0) watches a demonstration. The receiver calls it with
// cmdplay for "on" and "onbroading".
void Tfrmmain::cmdplayClick(QObject* Sender)
{
    auto* pressed = qobject_cast<QToolButton*>(Sender);
    if (!pressed || !cmdplay || !cmdencoder)
        return;
    // Once a shut-down is under way the machine is powering off: stops go
    // on as usual, but no demonstration or player starts.
    const bool starts = tag(pressed) == 1 ? !isMp4Recording : pressed->text() != playing;
    if (starts && shutting_down) {
        log(tag(pressed) == 1 ? "shutdown under way: no demonstration started" : "shutdown under way: no player started");
        return;
    }
    cmdplay->setEnabled(false);
    cmdencoder->setEnabled(false);
    FinishPressed finish(pressed);

    if (tag(pressed) == 1) {
        // The encoder button's caption shows the elapsed time while
        // demonstrating, so the flag, not the caption, says which way to go.
        if (!isMp4Recording) {
            if (Timermp3 && !Timermp3->isActive())
                Timermp3->start();
            log("encoding...");
            sendcmdudp(QString(), control_message(MessageKind::On, *this));
            pressed->setText(encoding);
            isMp4Recording = true;

            const QSize screen = reported_screen_size();
            std::string capture = size_text(screen.width(), screen.height());
            if (this_build == Build::Linux) {
                const auto file = read_capture_size_file(capture_size_file);
                if (file && Memotemp)
                    Memotemp->setPlainText(QString::fromStdString(capture_size_file_text(*file)));
                const CaptureSizeChoice choice = choose_capture_size(file, screen.width(), screen.height());
                for (const auto& line : choice.log)
                    log(QString::fromStdString(line));
                capture = choice.size_text;
            }

            std::string recording_file;
            QString folder;
            if (idrecordmp4 && !recordings_folder_writable(*this, &folder)) {
                // The encoder would end at once on its mp4 and take the
                // class's stream with it: the demonstration goes on without.
                const QString text = QStringLiteral("录屏文件夹不可写，本次演示不录屏：") + folder;
                log(text);
                tell_user(this, QStringLiteral("screen recording"), QCoreApplication::applicationName(), text,
                          QMessageBox::Warning);
            } else if (idrecordmp4) {
                const QDateTime now = context.now();
                const DateFields when{now.date().year(),  now.date().month(),  now.date().day(),
                                      now.time().hour(),  now.time().minute(), now.time().second()};
                // A file of that name (the clock was set back) is kept:
                // this recording takes the next free name.
                const QString name = take_recording_name(
                    *this, mp4folder + QString::fromStdString(recording_time_stamp(when)) + ".mp4");
                recording_file = quoted_file_name(this_build, name.toStdString());
                log("同时录屏到文件: " + QString::fromStdString(recording_file));
            }
            demonstration_mp4 = !recording_file.empty();
            runExe = QString::fromStdString(encoder_command_line(this_build, capture, recording_file));

            start_program([&] {
                RunProg(runExe, ProgRole::Encoder);
                log_stamped(runExe);
            });
            PDelay(500);
            // cmdplay stays disabled: no watching by hand while demonstrating.
            cmdencoder->setEnabled(true);
        } else {
            isMp4Recording = false;
            demonstration_mp4 = false;
            if (Timermp3) {
                Timermp3->stop();
                set_tag(Timermp3, 0);
            }
            if (cmdrecord)
                cmdrecord->setEnabled(true);
            StopProg("ffmpeg", ProgRole::Encoder);
            PDelay(500);
            log("Stop encode.");
            sendcmdudp(QString(), control_message(MessageKind::Off, *this));
            pressed->setText(encodestr);
            // The idle caption tells what the next demonstration does.
            if (idrecordmp4)
                cmdencoder->setText(encode_mp4_str);
            cmdplay->setEnabled(true);
            cmdencoder->setEnabled(true);
        }
        return;
    }

    log(pressed->text());
    if (pressed->text() != playing) {
        isplaying = true;
        pressed->setText(playing);
        log_stamped(" show screen wait...");
        PDelay(200);
        if (shutting_down) {
            // A shut-down began during the wait.
            log("shutdown under way: no player started");
            pressed->setText(playstr);
            cmdencoder->setEnabled(true);
            isplaying = false;
            return;
        }
        log_stamped(" show screen .");
        runExe = QString::fromStdString(player_command_line(this_build));
        start_program([&] {
            RunProg(runExe, ProgRole::Player);
            log_stamped(runExe);
        });
        // cmdencoder stays disabled while watching.
    } else {
        pressed->setText(playstr);
        cmdplay->setEnabled(true);
        cmdencoder->setEnabled(true);
        log_stamped(" stop play....");
        PDelay(200);
        KillProg("ffplay", ProgRole::Player);
        isplaying = false;
    }
}
