#include "app/ending.h"

#include "app/test_control.h"
#include "app/tfrmmain.h"
#include "media/recording.h"
#include "net/udp.h"
#include "platform/process.h"

#include <cstdio>
#include <memory>

void end_program(bool display_gone)
{
    Tfrmmain* window = frmmain;
    if (!window)
        return;
    frmmain = nullptr;

    // What the class needs goes first.
    window->close_for_good();
    const std::shared_ptr<ProcessControl> processes = window->context.processes;
    ConversionsLeft conversions = take_conversions_left(*window);
    if (window->IdUDPServer1)
        window->IdUDPServer1->deactivate();
    stop_test_control(window);
    if (!display_gone)
        delete window;
    if (!processes)
        return;

    // Then what the program still follows, without a window. The stops stay
    // with this program, so no later run interrupts an encoder again.
    processes->set_log([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!finish_stops_without_window(*processes))
        return;
    follow_conversions_without_window(*processes, std::move(conversions));
}
