// platform/pc/output.cpp: standard output, program exit and the run-time error report.
#include "platform/pc/output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {
std::string* captured = nullptr;
ExitHandler exitHandler = nullptr;
std::vector<void (*)()> exitRoutines;
bool lineOpen = false;  // the last byte written was not a line end
bool exitNet = false;

// Runs what is registered, last first; each routine is taken off before it runs.
void RunExitRoutines() {
  while (!exitRoutines.empty()) {
    auto routine = exitRoutines.back();
    exitRoutines.pop_back();
    routine();
  }
}
int raisedCode = 0;     // RaiseExitCode's highest
}  // namespace

void WriteOut(std::string_view text) {
  if (!text.empty()) lineOpen = text.back() != '\n';
  if (captured) {
    captured->append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteOut(line);
}

void EndPartialLine() {
  if (lineOpen) WriteOut("\n");
}

void SetOutputCapture(std::string* sink) { captured = sink; }
void SetExitHandler(ExitHandler handler) { exitHandler = handler; }
void AtProgramExit(void (*routine)()) {
  // An exit that a library makes on its own still stops the threads and finishes the files before
  // any static destructor runs: what std::atexit registers now runs before the destructors of
  // everything built before it.
  if (!exitNet) std::atexit(RunExitRoutines);
  exitNet = true;
  exitRoutines.push_back(routine);
}
void RaiseExitCode(int code) { raisedCode = std::max(raisedCode, code); }

[[noreturn]] void ExitProgram(int code) {
  if (exitHandler) {
    exitHandler(code);  // a test handler throws; if it returns, end the process all the same
  }
  RunExitRoutines();
  std::fflush(stdout);
  std::exit(code == 0 ? raisedCode : code);
}

[[noreturn]] void ExitProgramAtOnce(int code) {
  if (exitHandler) exitHandler(code);
  RunExitRoutines();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code == 0 ? raisedCode : code);
}

[[noreturn]] void RunTimeError(std::string_view what) {
  EndPartialLine();  // the message stands on a line of its own, not after the progress dots
  std::fprintf(stderr, "Runtime error: %.*s\n", static_cast<int>(what.size()), what.data());
  ExitProgram(2);
}

std::string Text255(std::string_view text) { return std::string(text.substr(0, 255)); }
