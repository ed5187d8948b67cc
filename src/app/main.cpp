// Program entry: the main window, then the settings dialog, then the
// shut-down confirmation dialog; then the event loop until the main window
// closes, and the program's ending (app/ending.h).
#include "app/application.h"
#include "app/ending.h"
#include "app/test_control.h"
#include "app/tfrmmain.h"
#include "platform/close_requests.h"
#include "platform/process.h"
#include "ui/tfrmclass.h"
#include "ui/tfrmconfirm.h"

#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

namespace {

// The GUI framework ends the program at once, from inside its event loop,
// when its display connection is lost: the program ends on the way out.
void end_at_exit() { end_program(true); }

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
    std::atexit(end_at_exit);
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
    end_program(false);
    // The sound system's own teardown at exit can abort the program when a
    // capture was closed moments before (PulseAudio's main loop finds an
    // input event still to be dropped). Nothing is left to tidy once the
    // program has ended: what it owns is let go of, and the process ends
    // here without that teardown.
    context.processes.reset();
    std::fflush(nullptr);
    std::_Exit(rc);
}
