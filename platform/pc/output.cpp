// platform/pc/output.cpp: standard output, program exit and the run-time error report.
#include "platform/pc/output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::string* captured = nullptr;
ExitHandler exitHandler = nullptr;
std::vector<void (*)()> exitRoutines;
bool lineOpen = false;  // the last byte written was not a line end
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
void AtProgramExit(void (*routine)()) { exitRoutines.push_back(routine); }
void RaiseExitCode(int code) { raisedCode = std::max(raisedCode, code); }

[[noreturn]] void ExitProgram(int code) {
  if (exitHandler) {
    exitHandler(code);  // a test handler throws; if it returns, end the process all the same
  }
  while (!exitRoutines.empty()) {
    auto routine = exitRoutines.back();
    exitRoutines.pop_back();
    routine();
  }
  std::fflush(stdout);
  std::exit(code == 0 ? raisedCode : code);
}

[[noreturn]] void RunTimeError(std::string_view what) {
  std::fprintf(stderr, "Runtime error: %.*s\n", static_cast<int>(what.size()), what.data());
  ExitProgram(2);
}

std::string Text255(std::string_view text) { return std::string(text.substr(0, 255)); }
