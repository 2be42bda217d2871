#pragma once

// Whether the program's process group is the foreground one of the terminal: never when the
// terminal is not the program's controlling terminal (a program started by setsid, of a session
// of its own). Async-signal-safe, so that a signal handler may ask too.
bool in_foreground_of(int terminal);
