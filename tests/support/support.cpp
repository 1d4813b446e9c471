// tests/support/support.cpp: captured output, throwing exits, scoped environment and temporary folders.
#include "tests/support/support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"

namespace {
// Lets a test watch code that would end the process. RunCaptured installs this handler, which
// throws ProgramExited out of the code under test, and turns the caught exception into a RunResult
// with the output so far; ExpectExit then checks that result. Handler and capture are shared
// settings that go back to null after a run, not to their former values, so runs must not be
// nested.
[[noreturn]] void ThrowingExit(int code) { throw ProgramExited{code}; }
}  // namespace

RunResult RunCaptured(const std::function<void()>& fn) {
  RunResult r;
  SetOutputCapture(&r.Output);
  SetExitHandler(ThrowingExit);
  try {
    fn();
  } catch (const ProgramExited& e) {
    r.Exited = true;
    r.Code = e.Code;
  }
  SetExitHandler(nullptr);
  SetOutputCapture(nullptr);
  return r;
}

void ExpectExit(const std::function<void()>& fn, int code, const std::string& line) {
  RunResult r = RunCaptured(fn);
  ASSERT_TRUE(r.Exited) << "expected an exit; output: " << r.Output;
  EXPECT_EQ(r.Code, code);
  // Cuts the output down to its last line: "a\nb\n" loses its final line end, then everything up
  // to the remaining one, leaving "b".
  std::string last = r.Output;
  if (!last.empty() && last.back() == '\n') last.pop_back();
  size_t nl = last.rfind('\n');
  if (nl != std::string::npos) last = last.substr(nl + 1);
  EXPECT_EQ(last, line) << "whole output: " << r.Output;
  // The comparison above also accepts a last line without its line end, so that is checked here.
  EXPECT_TRUE(!r.Output.empty() && r.Output.back() == '\n');
}

void UseAdapter(const char* profile) {
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  h.Adapter = profile;
  SetHostSettings(h);
  ResetMachine();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  // Copied before setenv, which may invalidate the pointer getenv returned. had_ keeps a variable
  // set to an empty string apart from an unset one.
  if (had_) old_ = old;
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvid-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable string.
  path_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}
