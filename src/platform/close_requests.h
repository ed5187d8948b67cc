#pragma once
// The system's requests that the program end: a logout, a `kill`, a closed
// terminal. They must close the program as its exit button does, so that a
// recording is kept and nothing it started runs on.

// A descriptor that becomes readable each time the system asks the program
// to end (Linux: SIGTERM, SIGHUP, SIGINT); -1 where the build has none (the
// Windows build learns of a session's end from the GUI framework).
int close_request_descriptor();

// Reads what made the descriptor readable, so it waits for the next request.
void take_close_request();

// Waits up to `ms` for a request that the program end, outside the event
// loop (once the window has gone); true as soon as one has come, also one
// that came before. Where the build has no descriptor, it only waits.
bool close_requested_within(int ms);
