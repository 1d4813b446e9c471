// platform/pc/output.cpp: standard output, program exit and the run-time error report.
#include "platform/pc/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/host.h"

namespace {
std::string* captured = nullptr;
ExitHandler exitHandler = nullptr;
std::vector<void (*)()> exitRoutines;
// The last byte written was not a line end. A note from another thread (the sound server's) may
// end the line, so both sides change it by exchange.
std::atomic<bool> lineOpen{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<void (*)()> noteLineEnder{nullptr};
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

// Before the first line of a run that writes files: SIGPIPE, which would end it with its files
// half-written, only fails the write (a SIGPIPE ignored already stays so).
std::atomic<bool> pipeDecided{false};
void KeepFilesOnClosedPipe() {
  if (pipeDecided.exchange(true, std::memory_order_relaxed)) return;
  const HostSettings& h = Host();
  if (h.CaptureDir.empty() && h.TraceFile.empty() && h.Audio != AudioKind::Wav) return;
  struct sigaction old{};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}
}  // namespace

void WriteOut(std::string_view text) {
  KeepFilesOnClosedPipe();
  if (!text.empty()) lineOpen.exchange(text.back() != '\n', std::memory_order_relaxed);
  if (captured) {
    captured->append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A reader that has gone (a closed pipe, a closed terminal) loses what follows; the show goes on.
  if (std::fflush(stdout) != 0) std::clearerr(stdout);
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteOut(line);
}

void EndPartialLine() {
  if (lineOpen.exchange(false, std::memory_order_relaxed)) WriteOut("\n");
}

void WriteNote(std::string_view line) {
  KeepFilesOnClosedPipe();
  EndPartialLine();
  if (void (*end)() = noteLineEnder.load(std::memory_order_relaxed)) end();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  if (std::fflush(stderr) != 0) std::clearerr(stderr);
}

void SetNoteLineEnder(void (*ender)()) { noteLineEnder.store(ender, std::memory_order_relaxed); }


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
  WriteNote("Runtime error: " + std::string(what));  // on a line of its own, not after the progress dots
  ExitProgram(2);
}

namespace {
// Opens a device node or a FIFO for writing as it stands. A FIFO without a reader is tried again
// until one comes, at most 10 s; the writes then wait for the reader as a pipe's do.
int OpenInPlace(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// What stands under a name: 0 nothing (or a link to nothing), else stat's mode.
mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
}  // namespace

bool OutputFile::Open(const std::string& path) {
  Drop();
  path_ = path;
  error_.clear();
  const mode_t mode = ModeOf(path);
  writing_ = path;
  if (S_ISDIR(mode)) {
    error_ = std::strerror(EISDIR);
    return false;
  }
  inPlace_ = mode != 0 && !S_ISREG(mode);
  seekable_ = !inPlace_ || S_ISBLK(mode);
  writing_ = inPlace_ ? path : path + ".part";
  // Never blocking on a FIFO that stands under the part's name either.
  const int fd = inPlace_ ? OpenInPlace(path)
                          : open(writing_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0 && !inPlace_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file_) {
    error_ = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  return true;
}

void OutputFile::Failed(int error) {
  if (error_.empty()) error_ = std::strerror(error ? error : EIO);
}

bool OutputFile::Finish() {
  if (!file_) return false;
  if (std::fclose(file_) != 0) Failed(errno);
  file_ = nullptr;
  if (inPlace_) return error_.empty();
  if (error_.empty() && std::rename(writing_.c_str(), path_.c_str()) != 0) Failed(errno);
  if (error_.empty()) return true;
  std::remove(writing_.c_str());
  return false;
}

void OutputFile::Drop() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  if (!inPlace_) std::remove(writing_.c_str());
}

std::FILE* OpenFollowedOutput(const std::string& path, std::string& error) {
  const mode_t mode = ModeOf(path);
  errno = EISDIR;
  const int fd = S_ISDIR(mode) ? -1
                 : mode != 0 && !S_ISREG(mode) ? OpenInPlace(path)
                                                : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  std::FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!file) {
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
  }
  return file;
}

bool ReplaceableName(const std::string& path) {
  const mode_t mode = ModeOf(path);
  return mode == 0 || S_ISREG(mode);
}

void RemoveRegularFile(const std::string& path) {
  if (ReplaceableName(path)) std::remove(path.c_str());
}

bool PlaceFinishedFile(const std::string& part, const std::string& name, std::string& error) {
  const mode_t mode = ModeOf(name);
  if (S_ISDIR(mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (mode == 0 || S_ISREG(mode)) {
    if (std::rename(part.c_str(), name.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
  }
  // A device node or a FIFO takes the bytes as they are.
  std::FILE* from = std::fopen(part.c_str(), "rb");
  if (!from) {
    error = std::strerror(errno);
    return false;
  }
  const int fd = OpenInPlace(name);
  bool ok = fd >= 0;
  char buffer[65536];
  for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
    for (size_t at = 0; ok && at < n;) {
      const ssize_t w = write(fd, buffer + at, n - at);
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) at += size_t(w);
    }
  }
  if (!ok) error = std::strerror(errno);
  if (fd >= 0) close(fd);
  std::fclose(from);
  if (ok) std::remove(part.c_str());
  return ok;
}

std::string MakeOutputFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!ec) return "";
  return ec.message();
}

std::string Text255(std::string_view text) { return std::string(text.substr(0, 255)); }
