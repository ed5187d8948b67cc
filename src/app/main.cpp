// Program entry: the main window, then the settings dialog, then the
// shut-down confirmation dialog; then the event loop until the main window closes.
#include "app/application.h"
#include "app/test_control.h"
#include "app/tfrmmain.h"
#include "media/recording.h"
#include "platform/close_requests.h"
#include "platform/process.h"
#include "ui/tfrmclass.h"
#include "ui/tfrmconfirm.h"

#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

namespace {

// The GUI framework ends the program at once when its display connection is
// lost. What closing can do without the display is done on the way out.
void close_at_exit()
{
    if (frmmain)
        frmmain->close_at_exit();
}

}  // namespace

int main(int argc, char** argv)
{
    OrvantaApplication app(argc, argv);

    MainContext context;
    context.argv0 = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    context.processes = make_system_process_control();

    // A logout, a `kill` or a closed terminal closes the program as its exit
    // button does; so does the end of a Windows session. A request that comes
    // while the window is being made waits for the event loop.
    const int requests = close_request_descriptor();
    frmmain = new Tfrmmain(context);
    std::atexit(close_at_exit);
    if (requests >= 0) {
        auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, frmmain);
        QObject::connect(notifier, &QSocketNotifier::activated, frmmain, [] {
            take_close_request();
            frmmain->cmdexitClick(nullptr);
        });
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest, frmmain, [] { frmmain->cmdexitClick(nullptr); });
    start_test_control(frmmain);
    frmclass = new Tfrmclass(frmmain);
    frmconfirm = new Tfrmconfirm(frmmain);
    frmmain->show();
    const int rc = app.exec();
    ConversionsLeft conversions = take_conversions_left(*frmmain);
    delete frmmain;
    frmmain = nullptr;
    // An encoder still finishing its demonstration's mp4 is waited for once
    // the window and its port are gone, as a new run may already need them;
    // the program's stops stay with it, so no later run interrupts it again.
    context.processes->set_log([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    finish_stops_without_window(*context.processes);
    // So is a recording's conversion: the copy of its capture goes once
    // its mp3 is whole, and stays when it is not.
    follow_conversions_without_window(*context.processes, std::move(conversions));
    return rc;
}
