// tests/support/support.h: helpers shared by the test suites: captured output, exits that do not end the test binary.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

// Thrown by the test exit handler in place of ending the process.
struct ProgramExited {
  int Code;
};

// Runs fn with standard output captured and ExitProgram throwing ProgramExited.
struct RunResult {
  std::string Output;
  bool Exited = false;
  int Code = 0;
};
RunResult RunCaptured(const std::function<void()>& fn);

// fn must end the program with this exit code after writing exactly `line` and a line end as
// the last line of its output.
void ExpectExit(const std::function<void()>& fn, int code, const std::string& line);
// The same for FatalError (exit code 1).
inline void ExpectFatal(const std::function<void()>& fn, const std::string& line) { ExpectExit(fn, 1, line); }

// A headless machine at power-on with this display adapter profile ("vbe2", "vga", "none", ...).
void UseAdapter(const char* profile);

// Sets an environment variable for the lifetime of the object (unset when value is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// A fresh empty temporary directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command of the test's own making (peer tools) and returns its standard output,
// bytes as they come; status receives pclose's result.
std::string RunCommand(const std::string& command, int* status = nullptr);

// The whole content of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
