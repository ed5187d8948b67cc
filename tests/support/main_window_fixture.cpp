/*
 * Writes the config beside the program path and builds the window from a context with no network
 * and recording processes.
 */
#include "main_window_fixture.h"

#include <QFile>

void MainWindowFixture::write_config(const QByteArray& bytes) const
{
    QFile f(folder() + "config.json");
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

Tfrmmain& MainWindowFixture::make(std::function<void(MainContext&)> adjust)
{
    MainContext context;
    context.argv0 = folder() + "orvanta";
    context.processes = processes;
    context.network = false;
    // Applied last, so it can override any of these defaults.
    if (adjust)
        adjust(context);
    window = std::make_unique<Tfrmmain>(context);
    return *window;
}
