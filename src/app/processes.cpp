#include "app/tfrmmain.h"
#include "core/delay_steps.h"
#include "core/error_line.h"

#include <QCoreApplication>
#include <QThread>

// Starts a command line the build's way. A failure to start is the caller's
// to report, so it is passed on.
void Tfrmmain::RunProg(const QString& prog, ProgRole role)
{
    if (context.processes)
        context.processes->run(prog.toStdString(), role);
}

void Tfrmmain::StopProg(const QString& p, ProgRole role)
{
    if (!context.processes)
        return;
    try {
        context.processes->stop(p.toStdString(), role);
    } catch (const std::exception& e) {
        print_error_line(e);
    }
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
