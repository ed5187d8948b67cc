// Program entry: the main window, then the settings dialog, then the
// shut-down confirmation dialog; then the event loop until the main window closes.
#include "app/application.h"
#include "app/test_control.h"
#include "app/tfrmmain.h"
#include "platform/process.h"
#include "ui/tfrmclass.h"
#include "ui/tfrmconfirm.h"

int main(int argc, char** argv)
{
    OrvantaApplication app(argc, argv);

    MainContext context;
    context.argv0 = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    context.processes = make_system_process_control();

    frmmain = new Tfrmmain(context);
    start_test_control(frmmain);
    frmclass = new Tfrmclass(frmmain);
    frmconfirm = new Tfrmconfirm(frmmain);
    frmmain->show();
    const int rc = app.exec();
    delete frmmain;
    return rc;
}
