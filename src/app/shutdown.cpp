// Remote shut-down: the teacher tells all students, or one seat, to power off.
// The receiving side is the "shutdown" row of the datagram handler, which
// ends a recording, lets its conversion finish, announces "offline" and runs
// shutdown_command_line(this_build).
#include "app/tfrmmain.h"
#include "core/error_line.h"
#include "core/messages.h"
#include "core/shutdown_line.h"
#include "media/recording.h"
#include "ui/tfrmconfirm.h"

#include <QElapsedTimer>

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

namespace {

void show_message(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QGuiApplication::applicationDisplayName(), text);
}

QString seat_entry(const std::vector<std::string>& list, qint64 seat)
{
    if (seat < 0 || seat >= qint64(list.size()))
        return {};
    return QString::fromStdString(list[size_t(seat)]);
}

// How long a shut-down waits at most for the conversions: a 45-minute
// lesson's recording takes minutes to convert on an old classroom PC.
constexpr int shutdown_conversion_wait_ms = 30 * 60 * 1000;

}  // namespace

void Tfrmmain::shutdown_action(const QString& peer, const QString& guid)
{
    log_stamped("关机, ip: " + peer + " , guid: " + guid);
    if (shutdown_waiting)
        return;   // already waiting to shut down; that one's line runs
    // Once the line has run the machine is powering off, and the line runs
    // no second time: a copy of the same message can pass the copy filter
    // (this machine's own "offline", sent below, comes in between), and a
    // second line fails on Windows while the first is under way.
    if (shutting_down) {
        log(QStringLiteral("shutdown under way: the shut-down line has run already"));
        return;
    }
    // The waiting mark goes with this handling, however it ends. Only a
    // line that failed lets a later "shutdown" act again (shutting_down is
    // cleared then). From here on nothing new starts.
    struct Waiting {
        Tfrmmain& w;
        explicit Waiting(Tfrmmain& f) : w(f) { w.shutdown_waiting = w.shutting_down = true; }
        ~Waiting() { w.shutdown_waiting = false; }
    } waiting(*this);
    // The teacher may stop the recording and shut the class down at once, or
    // shut down while it still runs: the system's shut-down would end its
    // conversion, and the lesson's mp3 would be cut.
    record_end_now(*this, this_build);
    // So would a demonstration's mp4: it is stopped as its button stops it
    // ("off" tells the class), and the wait below lets the encoder finish it.
    if (isMp4Recording && cmdencoder)
        cmdplayClick(cmdencoder);
    QElapsedTimer waited;
    waited.start();
    bool logged = false;
    try {
        // Closing the window meanwhile does not end the wait: the shut-down
        // was accepted and still happens once the mp3 is whole, after the
        // window has gone.
        while (context.processes && (context.processes->conversions_running() || context.processes->settle_stops())) {
            if (!logged) {
                log(QStringLiteral("shutdown: waiting for the recording's conversion to end"));
                logged = true;
            }
            if (waited.elapsed() >= shutdown_conversion_wait_ms) {
                log(QStringLiteral("shutdown: conversion still running after ") +
                    QString::number(shutdown_conversion_wait_ms / 1000) + QStringLiteral(" s"));
                break;
            }
            PDelay(100);
        }
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    // A window that closed during the wait announced "offline" as it closed.
    if (!closing())
        offline(nullptr);
    // Not through RunProg, which starts nothing once the window is closing:
    // this line must run all the same.
    if (context.processes) {
        try {
            if (!context.processes->run_to_end(shutdown_command_line(this_build), ProgRole::Other)) {
                // Not allowed or not found: the machine stays on, and its
                // class can use it again.
                log(QStringLiteral("shutdown: the shut-down line failed; the machine stays on"));
                shutting_down = false;
            }
        } catch (const std::exception& e) {
            print_error_line(e);
        }
    }
}

void Tfrmmain::cmdshutdownClick(QObject*)
{
    frmconfirm->lblinfo->setText(QStringLiteral("要给所有学生机关机操作吗？"));
    if (frmconfirm->exec() != QDialog::Accepted)
        return;
    if (!idteacher) {
        cmdshutdown->setText(QStringLiteral("暂不可用"));
        return;
    }
    const std::string message =
        build_message(MessageKind::Shutdown, Sender{myguid.toStdString(), classname.toStdString(), ""});
    sendcmdudp(QString(), QString::fromStdString(message));
    show_message(this, QStringLiteral("远程关机命令已经发送, 稍候连接的电脑将会自动关机。"));
}

void Tfrmmain::MenushutdownClick(QObject*)
{
    const qint64 seat = tag(Menushutdown);
    const QString name = seat_entry(seats.lbstname, seat);
    frmconfirm->lblinfo->setText(QStringLiteral("准备要给学生机关机：") + name + QStringLiteral(",继续吗？"));
    if (frmconfirm->exec() != QDialog::Accepted)
        return;

    // Read after the confirmation: the seat lists may have grown meanwhile.
    const QString ip = seat_entry(seats.lbip, seat);
    if (ip.isEmpty()) {
        // An empty address would broadcast and power off the whole class.
        log(QStringLiteral("shutdown: seat ") + QString::number(seat) + QStringLiteral(" has no address, nothing sent."));
        show_message(this, QStringLiteral("这台学生机还没有网络地址，关机命令没有发送。目标机器：") +
                               seat_entry(seats.lbstname, seat));
        return;
    }
    const std::string message =
        build_message(MessageKind::Shutdown, Sender{myguid.toStdString(), classname.toStdString(), ""});
    sendcmdudp(ip, QString::fromStdString(message));
    show_message(this, QStringLiteral("远程关机命令已经发送, 稍候连接的电脑将会自动关机。目标机器：") +
                           seat_entry(seats.lbstname, seat));
}
