#pragma once
// How the program ends, whichever way it closes: 退出, the close box, a
// `kill`, a logout or a closed terminal (all of them close the window and
// end the event loop), and a lost display (the GUI framework ends the
// program from inside its event loop; this then runs on the way out).
//
// First what the class needs is let go of: the window closes as its close
// box closes it (the class is told, recordings end, players and encoders are
// stopped), then its control port and the test channel are closed and, where
// the display is still there, the window is taken down. A new run of the
// program can start at once and hear its class.
//
// Then the program waits for what it still follows, with no window: an
// encoder finishing its mp4, and the conversions of the recordings made into
// mp3 (for at most their bound each). A SIGTERM, SIGHUP or SIGINT during that
// wait ends the program at once: an encoder that was asked to finish goes on
// by itself, and a kept copy of a capture whose mp3 is not known to be whole
// is let go of by the next run's next recording once its mp3 holds it.

// Runs once; later calls do nothing. `display_gone`: called on the way out
// of a program whose event loop never returned, so nothing of the window
// may be drawn or taken down.
void end_program(bool display_gone);
