#include "platform/close_requests.h"

// A Windows session's end reaches the program as the GUI framework's request
// to save its state, which closes the main window.
int close_request_descriptor() { return -1; }

void take_close_request() {}
