// platform/monitor/capture_stop.cpp: the capture's signal handlers: the first signal noted, noticed at a frame or while the video is finished; one after the notice ends the program.
#include "platform/monitor/capture_stop.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/monitor/capture_progress.h"
#include "platform/pc/output.h"

namespace {
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char* SignalNames[] = {"SIGINT", "SIGTERM", "SIGHUP"};
// Signals sent together arrive within a millisecond; a person's second Ctrl+C comes much later.
constexpr int64_t SettleNs = 50000000;

// The first signal that came (0: none) and when (CLOCK_MONOTONIC). Two may come at once on two
// threads: the first one written stays.
std::atomic<int> stopSignal{0};
std::atomic<int64_t> stopAt{0};
// The line that says so is written: a signal now ends the program.
std::atomic<bool> noticed{false};
std::atomic<pid_t> encoderGroup{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);
bool installed = false;
struct sigaction saved[3];  // the actions before the capture
bool caught[3] = {};        // ours replaced it (a signal ignored before, as under nohup, stays ignored)

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Only async-signal-safe calls: the encoder's group is ended, the signal gets its action from
// before the capture and is raised again, to take effect once the handler returns.
void OnStop(int signal) {
  if (noticed.load(std::memory_order_relaxed)) {
    const pid_t group = encoderGroup.load(std::memory_order_relaxed);
    if (group > 0) kill(-group, SIGKILL);
    for (int i = 0; i < 3; ++i) {
      if (Signals[i] == signal) sigaction(signal, &saved[i], nullptr);
    }
    raise(signal);
    return;
  }
  int none = 0;
  if (stopSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed))
    stopAt.store(MonotonicNs(), std::memory_order_relaxed);
}

void RestoreActions() {
  for (int i = 0; i < 3; ++i) {
    if (caught[i]) sigaction(Signals[i], &saved[i], nullptr);
    caught[i] = false;
  }
}
}  // namespace

void CaptureStopInstall() {
  if (installed) return;
  struct sigaction action{};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  for (int s : Signals) sigaddset(&action.sa_mask, s);
  // The handler stays for every signal: interrupted system calls go on.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(Signals[i], nullptr, &saved[i]);
    caught[i] = saved[i].sa_handler != SIG_IGN && sigaction(Signals[i], &action, nullptr) == 0;
  }
  installed = true;
}

void CaptureStopRemove() {
  RestoreActions();
  installed = false;
  noticed.store(false, std::memory_order_relaxed);
  stopSignal.store(0, std::memory_order_relaxed);
  encoderGroup.store(0, std::memory_order_relaxed);
}

bool CaptureStopRequested() { return stopSignal.load(std::memory_order_relaxed) != 0; }

bool CaptureStopNoticed(const std::string& doing, bool last) {
  const int signal = stopSignal.load(std::memory_order_relaxed);
  if (signal == 0) return false;
  if (noticed.load(std::memory_order_relaxed)) return true;
  const int64_t at = stopAt.load(std::memory_order_relaxed);  // 0: the handler is storing it
  const int64_t age = at == 0 ? 0 : MonotonicNs() - at;
  if (age < SettleNs) {
    if (!last) return false;
    std::this_thread::sleep_for(std::chrono::nanoseconds(SettleNs - age));
  }
  const char* name = "a signal";
  for (int i = 0; i < 3; ++i) {
    if (Signals[i] == signal) name = SignalNames[i];
  }
  RaiseExitCode(128 + signal);
  ProgressNote(std::string("capture: stopped by ") + name + " " + doing);
  noticed.store(true, std::memory_order_relaxed);
  return true;
}

void CaptureStopWatchEncoder(pid_t group) { encoderGroup.store(group, std::memory_order_relaxed); }
