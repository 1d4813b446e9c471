// platform/monitor/capture_stop.cpp: the capture's signal handlers: a flag set by the first signal, noticed at a frame or while the video is finished.
#include "platform/monitor/capture_stop.h"

#include <signal.h>

#include <atomic>
#include <string>

#include "platform/monitor/capture_progress.h"
#include "platform/pc/output.h"

namespace {
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char* SignalNames[] = {"SIGINT", "SIGTERM", "SIGHUP"};

// The first signal that came (0: none). Two may come at once on two threads: the first one
// written stays.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
bool installed = false;
bool noticed = false;
struct sigaction saved[3];  // the actions before the capture
bool caught[3] = {};        // ours replaced it (a signal ignored before, as under nohup, stays ignored)

void OnStop(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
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
  // The signal that came gets its default action back at once, so the same signal again ends the
  // program; the others get theirs when the first is noticed. Interrupted system calls go on.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(Signals[i], nullptr, &saved[i]);
    caught[i] = saved[i].sa_handler != SIG_IGN && sigaction(Signals[i], &action, nullptr) == 0;
  }
  installed = true;
}

void CaptureStopRemove() {
  RestoreActions();
  installed = false;
  noticed = false;
  stopSignal.store(0, std::memory_order_relaxed);
}

bool CaptureStopNoticed(const std::string& doing) {
  const int signal = stopSignal.load(std::memory_order_relaxed);
  if (signal == 0) return false;
  if (noticed) return true;
  noticed = true;
  RestoreActions();
  const char* name = "a signal";
  for (int i = 0; i < 3; ++i) {
    if (Signals[i] == signal) name = SignalNames[i];
  }
  RaiseExitCode(128 + signal);
  ProgressNote(std::string("capture: stopped by ") + name + " " + doing);
  return true;
}
