#include "platform/close_requests.h"

#include <chrono>
#include <thread>

// A Windows session's end reaches the program as the GUI framework's request
// to save its state, which closes the main window.
int close_request_descriptor() { return -1; }

void take_close_request() {}

bool close_requested_within(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}
