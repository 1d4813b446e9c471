// platform/monitor/child_process.cpp: starting a program beside the show (fork and exec, its own process group, killed with the show), feeding it and waiting for it with deadlines.
#include "platform/monitor/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

// Processor time the child has used, in nanoseconds (-1 when it cannot be read).
int64_t ProcessorTime(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Tells a working program from a stuck one: every byte it takes or says, and every second in which
// it uses the processor, count as work.
class StuckWatch {
 public:
  explicit StuckWatch(const ChildProcess& c) : child_(c), heard_(c.Heard), since_(Clock::now()) {}
  void Worked() { since_ = Clock::now(); }
  bool Stuck() {
    const Clock::time_point now = Clock::now();
    if (child_.Heard != heard_) {
      heard_ = child_.Heard;
      since_ = now;
    }
    if (now - since_ < std::chrono::seconds(1) || now - checked_ < std::chrono::seconds(1)) return false;
    checked_ = now;
    const int64_t used = ProcessorTime(child_.Pid);
    if (used != used_) {
      used_ = used;
      since_ = now;
    }
    return now - since_ >= ChildStuckAfter;
  }

 private:
  const ChildProcess& child_;
  uint64_t heard_;
  int64_t used_ = -2;
  Clock::time_point since_, checked_;
};

// Ends the child and its group at once, and collects it.
int EndChild(ChildProcess& c) {
  kill(-c.Pid, SIGKILL);
  kill(c.Pid, SIGKILL);
  int status = 0;
  while (waitpid(c.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool StartChild(const std::vector<std::string>& args, bool pipeInput, std::function<void(std::string)> line,
                ChildProcess& child) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, told[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &told[0], &told[1]}) CloseFd(*fd);
  };
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(told, O_CLOEXEC) != 0 || (pipeInput && pipe2(in, O_CLOEXEC) != 0)) {
    const int error = errno;
    closeAll();
    errno = error;
    return false;
  }
  if (!pipeInput) in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef __linux__
  const pid_t parent = getpid();
#endif
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until the program runs; a failed start sends its errno back.
    setpgid(0, 0);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the show gone, killed or not, takes the program with it
    if (getppid() != parent) _exit(127);
#endif
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
    if ((in[0] >= 0 && dup2(in[0], 0) < 0) || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) {
      const int error = errno;
      [[maybe_unused]] ssize_t n = write(told[1], &error, sizeof error);
      _exit(127);
    }
    execve(argv[0], argv.data(), environ);
    const int error = errno;
    [[maybe_unused]] ssize_t n = write(told[1], &error, sizeof error);
    _exit(127);
  }
  int error = pid < 0 ? errno : 0;
  CloseFd(told[1]);
  if (pid > 0) {
    setpgid(pid, pid);  // either side may come first
    ssize_t n;
    while ((n = read(told[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n != ssize_t(sizeof error)) error = 0;
    if (error != 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(told[0]);
  if (error != 0) {
    closeAll();
    errno = error;
    return false;
  }
  child = ChildProcess{};
  child.Pid = pid;
  child.Input = in[1];
  child.Output = out[0];
  child.Line = std::move(line);
  fcntl(child.Output, F_SETFL, O_NONBLOCK);
  if (child.Input >= 0) {
    fcntl(child.Input, F_SETFL, O_NONBLOCK);
    fcntl(child.Input, F_SETPIPE_SZ, 1 << 20);  // a few frames in hand; the default size if refused
  }
  return true;
}

void ReadChildOutput(ChildProcess& c) {
  char buffer[4096];
  while (c.Output >= 0) {
    const ssize_t n = read(c.Output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // nothing more for now
    if (n == 0) {
      if (!c.Pending.empty() && c.Line) c.Line(c.Pending);
      c.Pending.clear();
      CloseFd(c.Output);
      return;
    }
    c.Heard += uint64_t(n);
    c.Pending.append(buffer, size_t(n));
    for (size_t nl; (nl = c.Pending.find('\n')) != std::string::npos;) {
      if (c.Line) c.Line(c.Pending.substr(0, nl));
      c.Pending.erase(0, nl + 1);
    }
    if (c.Pending.size() > 4096) c.Pending.clear();  // no line is that long
  }
}

Fed FeedChild(ChildProcess& c, const uint8_t* data, size_t size, bool (*stopRequested)(),
              std::chrono::steady_clock::duration grace) {
  // A write into a pipe that nobody reads raises SIGPIPE: kept from the process, it only turns
  // the write into the error EPIPE.
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  Fed fed = Fed::Whole;
  StuckWatch watch(c);
  bool stopping = false;
  Clock::time_point stopBy;
  while (size > 0) {
    if (!stopping && stopRequested && stopRequested()) {
      stopping = true;
      stopBy = Clock::now() + grace;
    }
    if (stopping && Clock::now() > stopBy) {
      fed = Fed::Stopped;
      break;
    }
    if (watch.Stuck()) {
      fed = Fed::Stuck;
      break;
    }
    pollfd fds[2] = {{c.Input, POLLOUT, 0}, {c.Output, POLLIN, 0}};
    if (poll(fds, c.Output >= 0 ? 2 : 1, 100) < 0) {
      if (errno == EINTR) continue;
      fed = Fed::Gone;
      break;
    }
    if (c.Output >= 0 && fds[1].revents) ReadChildOutput(c);
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      fed = Fed::Gone;
      break;
    }
    if (!(fds[0].revents & POLLOUT)) continue;
    const ssize_t n = write(c.Input, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fed = Fed::Gone;
      break;
    }
    data += n;
    size -= size_t(n);
    watch.Worked();
  }
  timespec zero{};
  if (fed != Fed::Whole) sigtimedwait(&pipeSignal, nullptr, &zero);  // the one raised, if any
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return fed;
}

int WaitForChild(ChildProcess& c, const std::function<void()>& meanwhile, bool& stuck) {
  CloseFd(c.Input);
  StuckWatch watch(c);
  stuck = false;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(c.Pid, &status, WNOHANG);
    if (ended == c.Pid || (ended < 0 && errno != EINTR)) break;
    if (watch.Stuck()) {
      stuck = true;
      status = EndChild(c);
      break;
    }
    if (c.Output >= 0) {
      pollfd fd{c.Output, POLLIN, 0};
      if (poll(&fd, 1, 250) > 0) ReadChildOutput(c);
    } else {
      poll(nullptr, 0, 100);  // its output is closed; it has yet to end
    }
    meanwhile();
  }
  ReadChildOutput(c);
  CloseFd(c.Output);
  c.Pid = -1;
  return status;
}

void AbandonChild(ChildProcess& c) {
  EndChild(c);
  CloseFd(c.Input);
  CloseFd(c.Output);
  c.Pid = -1;
}

std::string ExitText(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}
bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
