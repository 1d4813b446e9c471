// platform/pc/output.h: standard output, the program's exits and the run-time library's fatal errors.
#pragma once
#include <string>
#include <string_view>

// Writes text to standard output and flushes, so progress dots appear as they are written.
void WriteOut(std::string_view text);
// WriteOut of the text and a line end.
void WriteLine(std::string_view text);

// Text mode comes back: the terminal is the screen again, and a line left open by the progress
// output is ended so that what follows starts at the left edge.
void EndPartialLine();

// Ends the program with this exit code. Tests install a handler that throws instead.
[[noreturn]] void ExitProgram(int code);
// ExitProgram from inside a library that holds its own locks (Xlib's handler of a broken
// connection): the exit routines run, then the process ends at once, without the libraries' own
// exit code, which would take those locks again in another order.
[[noreturn]] void ExitProgramAtOnce(int code);

// A run that ends in order yet short of what it was asked for: a capture stopped by a signal
// (128 + its number), a file asked for that is missing (2). ExitProgram(0), and the exit
// routines it runs, then end with the highest code raised; any other code stands as given.
void RaiseExitCode(int code);

// The run-time library's fatal error (an input/output error after a successful open, heap
// exhaustion): one line on standard error, exit code 2.
[[noreturn]] void RunTimeError(std::string_view what);

// Test hooks: standard output captured into a string, and an exit handler that may throw.
// With no capture set, output goes to the process's standard output.
void SetOutputCapture(std::string* sink);
using ExitHandler = void (*)(int code);
void SetExitHandler(ExitHandler handler);

// Exit callbacks run by ExitProgram before the process ends (restore the terminal, close the
// window, finish a capture). Registered once at start-up; run in reverse order.
void AtProgramExit(void (*routine)());

// Cuts a text to the 255 characters a record can hold.
std::string Text255(std::string_view text);
