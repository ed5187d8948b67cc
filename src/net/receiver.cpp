// The datagram handler: every datagram that reaches the control port comes
// here, on the GUI thread, one at a time (see UdpServer).
#include "app/tfrmmain.h"
#include "core/build.h"
#include "core/datagram.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <string>

namespace {

// The log is emptied when a datagram arrives while it holds more lines.
constexpr int log_line_limit = 900;

int log_line_count(const QPlainTextEdit* memo)
{
    if (!memo)
        return 0;
    const QTextDocument* doc = memo->document();
    return doc->isEmpty() ? 0 : doc->blockCount();
}

} // namespace

void Tfrmmain::IdUDPServer1UDPRead(const QByteArray& AData, const QString& peer)
{
    const std::string decoded = decode_utf8_lossy(std::string_view(AData.constData(), size_t(AData.size())));
    const QString text = QString::fromStdString(decoded);

    // Every message comes in three copies, and the copies follow each other
    // unless another machine's datagram falls in between: the text received
    // last, from whoever, is the filter.
    if (text == DLCMDSTR)
        return;
    if (Memodebug && log_line_count(Memodebug) > log_line_limit)
        Memodebug->clear();
    DLCMDSTR = text;

    const ControlFields fields = read_control_message(decoded);
    if (fields.form == ControlFields::Form::NotJson) {
        // Pictures are the only datagrams that are not JSON.
        show_picture(AData, peer);
        return;
    }
    if (fields.form == ControlFields::Form::NotObject)
        return;

    const QString cls = QString::fromStdString(fields.classname);
    const QString cmd = QString::fromStdString(fields.cmd);
    const QString name = QString::fromStdString(fields.myname);
    const QString guid = QString::fromStdString(fields.guid);

    // Whoever goes offline, of any class and this machine itself included,
    // is counted offline here.
    if (cmd == "offline") {
        offline_action(peer, guid);
        return;
    }

    if (cls != classname || guid == myguid)
        return;

    if (cmd == "on") {
        log("接收广播。");
        if (shutting_down) {
            // The machine is powering off: no player starts.
            log("shutdown under way: no player started");
            return;
        }
        if (leaving_class) {
            log("leaving the class: no player started");
            return;
        }
        cmdplay->setText(playstr);
        cmdplayClick(cmdplay);
    } else if (cmd == "onbroading") {
        // Repeated during a recorded demonstration, for machines that missed "on".
        log_stamped("接收广播持续指令。");
        if (isplaying || cmdplay->text() != playstr)
            return;
        if (shutting_down) {
            log("shutdown under way: no player started");
            return;
        }
        if (leaving_class) {
            log("leaving the class: no player started");
            return;
        }
        log_stamped("cmdplay.text:" + cmdplay->text() + ", playstr:" + playstr + "." +
                    (cmdplay->isEnabled() ? "-1" : "0"));
        cmdplay->setText(playstr);
        cmdplayClick(cmdplay);
    } else if (cmd == "off") {
        log_stamped("停止广播。");
        // The player is ended twice: a viewer still starting up during the
        // first kill is caught by the second.
        KillProg("ffplay", ProgRole::Player);
        PDelay(100);
        cmdplay->setText(playstr);
        cmdplay->setEnabled(true);
        cmdencoder->setEnabled(true);
        PDelay(100);
        KillProg("ffplay", ProgRole::Player);
        isplaying = false;
    } else if (cmd == "iamteacher") {
        log_stamped("教师在线, ip: " + peer + " , guid: " + guid);
        teacher_update(peer);
    } else if (cmd == "monitormode") {
        cmdsavescreenClick(nullptr);
    } else if (cmd == "online") {
        online_action(peer, name);
    } else if (cmd == "shutdown") {
        shutdown_action(peer, guid);
    } else if (cmd == "recorderbegin") {
        log_stamped("开始录音指令...");
        if (leaving_class) {
            log("leaving the class: no recording started");
            return;
        }
        mp3recordbegin(tempwavfile);
        // Also one that runs already, or waits for a stop to finish: the
        // class's "recorderend" ends it either way.
        if (isRecording() || sound.start_after_stop)
            sound.for_class = true;
    } else if (cmd == "recorderend") {
        log_stamped("录音停止指令...");
        mp3recordend();
    } else if (cmd == "screenpic") {
        log_stamped("传送屏幕");
        if (ImageViewer1) {
            QImage cleared(ImageViewer1->bitmap.size(), QImage::Format_ARGB32_Premultiplied);
            cleared.fill(Qt::transparent);
            ImageViewer1->set_bitmap(cleared);
        }
    }
}
