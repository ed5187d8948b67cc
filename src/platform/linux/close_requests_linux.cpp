/*
 * Turns SIGTERM, SIGHUP and SIGINT into bytes on a nonblocking pipe, so the event loop or a poll
 * learns of an end request outside the signal handler. The first call to close_request_descriptor
 * creates the pipe and installs the handlers; take_close_request empties it, and
 * close_requested_within polls it. Before that first call, no request is caught.
 */
#include "platform/close_requests.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

int request_pipe[2] = {-1, -1};

// A signal handler may do little: it writes one byte, and the event loop
// does the closing.
void on_signal(int)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(request_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

int close_request_descriptor()
{
    // Later calls return the same descriptor without installing the handlers again.
    if (request_pipe[0] >= 0)
        return request_pipe[0];
    if (::pipe2(request_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
    return request_pipe[0];
}

void take_close_request()
{
    char bytes[64];
    // Reads until the nonblocking pipe is empty, so several signals that came together count as
    // one request.
    while (::read(request_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool close_requested_within(int ms)
{
    if (request_pipe[0] < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    pollfd request{request_pipe[0], POLLIN, 0};
    int ready;
    do
        ready = ::poll(&request, 1, ms);
    while (ready < 0 && errno == EINTR);   // the request itself interrupts the wait
    // The byte is not read here, so a request stays pending for later checks.
    return ready > 0;
}
