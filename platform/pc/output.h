// platform/pc/output.h: standard output, the program's exits and the run-time library's fatal errors.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Writes text to standard output and flushes, so progress dots appear as they are written. A run
// that writes files (a capture, audio=wav:, trace=) is not ended by a closed pipe on standard
// output or error: what it writes there is then lost, and its files are finished as usual.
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

// One line on standard error that stands on a line of its own: the open line of progress dots on
// standard output is ended first, and so is the line that the registered routine keeps open (the
// capture's progress line). Any thread may write one.
void WriteNote(std::string_view line);
// The routine that ends the line drawn in place on standard error (null: none).
void SetNoteLineEnder(void (*ender)());

// A file the program writes under a name of the user's: a regular file (or a new name) is written
// as NAME.part and renamed to NAME once complete, so that no reader sees half of it; a device
// node or a FIFO is written in place and never replaced (a FIFO waits at most 10 s for its
// reader); a folder is refused.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Drop(); }
  // False when the name cannot be written: Error() then says why ("Is a directory", the strerror
  // of the failed open).
  bool Open(const std::string& path);
  std::FILE* File() const { return file_; }
  bool InPlace() const { return inPlace_; }
  // Whether the sizes can be written back at the start (a FIFO or a character device cannot).
  bool Seekable() const { return seekable_; }
  // The name being written: NAME.part, or NAME itself in place.
  const std::string& Writing() const { return writing_; }
  // Closes the file and gives it its name. False when the close or the rename failed (Error()
  // says why); the part is removed then.
  bool Finish();
  // Closes the file and removes the part (a file in place stays as it is).
  void Drop();
  const std::string& Error() const { return error_; }
  // Notes a failed write: the errno's text, unless a reason is known already.
  void Failed(int error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_, writing_, error_;
  bool inPlace_ = false, seekable_ = true;
};

// A file that readers follow while it grows (a trace): a regular file is truncated and written
// under its name, a device node or FIFO in place, a folder refused. Null when it cannot be opened,
// with the reason in `error`.
std::FILE* OpenFollowedOutput(const std::string& path, std::string& error);

// Whether a name may be replaced by a file of ours: it is missing or a regular file (or a link to
// one). A device node, a FIFO or a folder under the name is left alone.
bool ReplaceableName(const std::string& path);
// Removes a regular file left under the name (a device node, FIFO or folder stays).
void RemoveRegularFile(const std::string& path);
// Puts a finished file of ours (written by another program as `part`) under `name`: renamed over a
// regular file, copied into a device node or FIFO. False with the reason in `error`.
bool PlaceFinishedFile(const std::string& part, const std::string& name, std::string& error);
// Creates a folder with its parents. Empty when it stands; otherwise the reason.
std::string MakeOutputFolder(const std::string& path);

// Cuts a text to the 255 characters a record can hold.
std::string Text255(std::string_view text);
