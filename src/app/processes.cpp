#include "app/tfrmmain.h"
#include "core/delay_steps.h"
#include "core/error_line.h"
#include "platform/close_requests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QThread>
#include <chrono>
#include <thread>

// Starts a command line the build's way. A failure to start is the caller's
// to report, so it is passed on. Once the window is closing nothing more is
// started: a handler that was waiting when closing began would otherwise
// leave a program behind that nothing ends.
void Tfrmmain::RunProg(const QString& prog, ProgRole role)
{
    if (closed_)
        return;
    if (context.processes)
        context.processes->run(prog.toStdString(), role);
}

void Tfrmmain::StopProg(const QString& p, ProgRole role)
{
    if (!context.processes)
        return;
    try {
        context.processes->stop(p.toStdString(), role);
        // The stop goes on in the background until what it asked has ended.
        if (context.processes->settle_stops() && stop_watch_ && !stop_watch_->isActive())
            stop_watch_->start();
    } catch (const std::exception& e) {
        print_error_line(e);
    }
}

void Tfrmmain::settle_stops()
{
    try {
        if (!context.processes || !context.processes->settle_stops())
            stop_watch_->stop();
    } catch (const std::exception& e) {
        stop_watch_->stop();
        print_error_line(e);
    }
}

bool Tfrmmain::finish_stops(int ms)
{
    if (!context.processes)
        return true;
    QElapsedTimer waited;
    waited.start();
    try {
        while (context.processes->settle_stops()) {
            // An encoder finishing its mp4 needs nothing more from the
            // window; it is waited for once the window has gone.
            if (context.processes->stops_only_finish_files())
                return true;
            if (waited.elapsed() >= ms) {
                log("closing: programs still running after " + QString::number(ms) + " ms");
                return false;
            }
            QThread::msleep(10);
        }
    } catch (const std::exception& e) {
        print_error_line(e);
        return false;
    }
    return true;
}

bool finish_stops_without_window(ProcessControl& processes)
{
    // The stops end what they asked by themselves or kill it when its grace
    // is over; the bound only keeps a fault there from holding the program.
    const auto bound = std::chrono::milliseconds(finish_file_grace_ms) + std::chrono::seconds(30);
    const auto asked = std::chrono::steady_clock::now();
    try {
        while (processes.settle_stops() && std::chrono::steady_clock::now() - asked < bound)
            if (close_requested_within(20))
                return false;
    } catch (const std::exception& e) {
        print_error_line(e);
    }
    return true;
}

void Tfrmmain::KillProg(const QString& p, ProgRole role)
{
    if (!context.processes)
        return;
    try {
        context.processes->kill(p.toStdString(), role);
    } catch (const std::exception& e) {
        print_error_line(e);
    }
}

// Waits in 10 ms steps, handling pending events before each, so datagrams,
// clicks and timer ticks go on during the waits of the handlers.
void Tfrmmain::PDelay(int ms)
{
    const int steps = pdelay_steps(ms);
    for (int i = 0; i < steps; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(pdelay_step_ms);
    }
}

void Tfrmmain::OpenHelpFile(const QString& docs)
{
    if (!context.processes)
        return;
    try {
        context.processes->open_document(docs.toStdString());
    } catch (const std::exception& e) {
        print_error_line(e);
    }
}
