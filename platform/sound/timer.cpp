// platform/sound/timer.cpp: calls the registered routines at 1 193 182 / period Hz, on absolute deadlines so that the rate never drifts.
#include "platform/sound/timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_heard.h"

namespace {
using Clock = std::chrono::steady_clock;
// How often the thread looks whether the music is heard yet, and how long it waits for it before
// it counts on its own (the output gives up on its server within about two seconds and then says
// where the silent clock started, so this is only the last resort).
constexpr auto HeardStartPoll = std::chrono::milliseconds(2);
constexpr auto HeardStartWait = std::chrono::milliseconds(2500);
// A call this much overdue was held up with the whole process (a stop, a stalled machine): before
// catching up, the thread waits a little for the output's next report, which says how far the
// music went meanwhile (a stream that ran dry went nowhere).
constexpr auto HeldUp = std::chrono::milliseconds(100);
constexpr auto HeldUpWait = std::chrono::milliseconds(100);

struct Routine {
  void (*Call)() = nullptr;
  uint32_t Period = 0;
  uint64_t Calls = 0;
  Clock::time_point Start;  // real time
  // Added while music plays in real time: the start is the moment its first sample is heard
  // (once the output has said) plus `Shift`, less the picture delay, and moves with what the
  // output says of that moment, however late it first says it.
  bool FollowsMusic = false;
  bool Anchored = false;  // the heard start is known and `Shift` set
  bool OnItsOwn = false;  // counting from its registration until the output says
  // Going on after a replay in virtual time or a pause: the music's first sample of the playing
  // it follows is heard `Ahead` after the routine's own start (so `Shift` is −Ahead).
  bool Resumed = false;
  Clock::duration Ahead{};
  uint32_t Music = 0;     // the start of playing it follows
  Clock::time_point Registered;
  Clock::duration Shift{};
  uint64_t StartFrame = 0;  // virtual time
};

// The routine list is shared by the registering thread and the thread that calls them; the
// mutex is held while routines run, so a removed routine is never called after its removal.
std::mutex lock;
std::condition_variable wake;
std::vector<Routine> routines;
std::thread worker;
bool stopping = false;
bool held = false;  // the music stands: no routine is called
bool virtualTime = false;
bool callerClock = false;  // no thread: the frame end moves the time
uint32_t tickCount = 0;
uint64_t virtualFrame = 0;
uint32_t virtualFps = 60;
void (*tickHook)(uint32_t tickCount) = nullptr;  // TimerOnTick's

// The time of call number n (from 1) of a routine: n × period / 1 193 182 s after its start,
// computed from n each time so that rounding never accumulates.
Clock::time_point Deadline(const Routine& r, uint64_t n) {
  uint64_t clocks = n * r.Period;
  uint64_t ns = clocks / TimerInputClock * 1000000000ull + clocks % TimerInputClock * 1000000000ull / TimerInputClock;
  return r.Start + std::chrono::nanoseconds(ns);
}

// The same in virtual time, in units of 1 / (1 193 182 × fps) second.
uint64_t VirtualDeadline(const Routine& r, uint64_t n) {
  return r.StartFrame * TimerInputClock + n * r.Period * virtualFps;
}

void CallRoutine(Routine& r) {
  r.Call();
  ++r.Calls;
  ++tickCount;
  if (tickHook) tickHook(tickCount);
}

// A routine added while music plays starts counting when its first sample is heard, so that the
// ticks and the heard position begin together (one added later keeps its distance from that
// moment), and follows what the output says of that moment. False while the output has yet to
// say; a routine whose output does not say within a while counts from its registration, and
// takes the heard start whenever it comes.
bool Follow(Routine& r, Clock::time_point now) {
  uint32_t playing = 0;
  Clock::time_point heard;
  SoundPlaysLive(playing);
  if (playing == r.Music && SoundHeardStart(heard)) {
    if (!r.Anchored) r.Shift = r.Resumed ? -r.Ahead : std::max(Clock::duration::zero(), r.Registered - heard);
    r.Anchored = true;
    r.Start = heard + r.Shift - SoundPictureDelay();
    return true;
  }
  if (r.Anchored || r.OnItsOwn) return true;  // another start of playing: the routine keeps its time
  if (now - r.Registered < HeardStartWait) return false;
  r.OnItsOwn = true;
  return true;
}

bool Callable(const Routine& r) { return !r.FollowsMusic || r.Anchored || r.OnItsOwn; }

// Whether a routine that follows the music has a call overdue by more than HeldUp.
bool HeldUpWithTheProcess(Clock::time_point now) {
  for (const Routine& r : routines) {
    if (r.FollowsMusic && Callable(r) && Deadline(r, r.Calls + 1) + HeldUp < now) return true;
  }
  return false;
}

void Run() {
  std::unique_lock guard(lock);
  bool waitedForReport = false;
  while (!stopping) {
    if (routines.empty() || held) {
      wake.wait(guard);
      continue;
    }
    Clock::time_point next = Clock::time_point::max();
    const Clock::time_point now = Clock::now();
    for (Routine& r : routines) {
      if (r.FollowsMusic && !Follow(r, now)) {
        next = std::min(next, now + HeardStartPoll);  // not to be called before the music is heard
        continue;
      }
      next = std::min(next, Deadline(r, r.Calls + 1));
    }
    if (Clock::now() < next) {
      waitedForReport = false;
      wake.wait_until(guard, next);
      continue;
    }
    if (!waitedForReport && HeldUpWithTheProcess(Clock::now())) {
      waitedForReport = true;
      const uint32_t reports = SoundHeardReports();
      const Clock::time_point until = Clock::now() + HeldUpWait;
      while (!stopping && SoundHeardReports() == reports && Clock::now() < until) {
        wake.wait_until(guard, std::min(until, Clock::now() + HeardStartPoll));
      }
      continue;  // the routines follow the report first; what is still due is then caught up
    }
    for (Routine& r : routines) {
      if (Callable(r) && Deadline(r, r.Calls + 1) <= Clock::now()) CallRoutine(r);
    }
  }
}

void StopWorker(std::unique_lock<std::mutex>& guard) {
  if (!worker.joinable()) return;
  stopping = true;
  wake.notify_all();
  guard.unlock();
  worker.join();
  guard.lock();
  stopping = false;
}
}  // namespace

void TimerHold(std::chrono::steady_clock::time_point now) {
  std::lock_guard guard(lock);
  if (virtualTime) return;  // no call comes between two frame ends anyway
  held = true;
  for (Routine& r : routines) {
    if (!r.FollowsMusic || r.Anchored || r.OnItsOwn) r.Ahead = now - (r.Start + (r.Anchored ? SoundPictureDelay() : Clock::duration::zero()));
    else r.Ahead = Clock::duration::zero();  // still waiting for the first sample to be heard
  }
}

void TimerGoLive(uint64_t first, uint32_t rate) {
  std::unique_lock guard(lock);
  const Clock::time_point now = Clock::now();
  uint32_t music = 0;
  SoundPlaysLive(music);
  for (Routine& r : routines) {
    if (callerClock) {
      // The frame end moves the time in samples from here on; after a replay it moved it in
      // frames (fps is at most 1000, a rate far more).
      if (rate && virtualFps != rate) {
        const uint64_t elapsed = (virtualFrame - r.StartFrame) * rate / virtualFps;
        r.StartFrame = first >= elapsed ? first - elapsed : 0;
      }
      continue;
    }
    if (!held) {
      const uint64_t units = virtualFrame - r.StartFrame;
      r.Ahead = std::chrono::duration_cast<Clock::duration>(
          std::chrono::nanoseconds(units / virtualFps * 1000000000ull + units % virtualFps * 1000000000ull / virtualFps));
    }
    r.FollowsMusic = true;
    r.Resumed = true;
    r.Anchored = r.OnItsOwn = false;
    r.Music = music;
    r.Registered = now;
    r.Start = now - r.Ahead;  // counting on its own, should the output never say
  }
  held = false;
  if (callerClock) {
    if (rate) {
      virtualFrame = first;
      virtualFps = rate;
    }
    return;
  }
  virtualTime = false;
  if (!routines.empty() && !worker.joinable()) worker = std::thread(Run);
  wake.notify_all();
}

void TimerOnTick(void (*hook)(uint32_t tickCount)) {
  std::lock_guard guard(lock);
  tickHook = hook;
}

void TimerAddRoutine(void (*routine)(), uint32_t period) {
  if (!routine || period == 0) return;
  std::unique_lock guard(lock);
  if (routines.empty()) {
    tickCount = 0;
    virtualTime = callerClock || !Host().CaptureDir.empty() || SoundInVirtualTime();
    held = false;
  }
  Routine r;
  r.Call = routine;
  r.Period = period;
  r.Start = r.Registered = Clock::now();
  r.FollowsMusic = SoundPlaysLive(r.Music);
  r.StartFrame = virtualFrame;
  routines.push_back(r);
  if (!virtualTime && !worker.joinable()) worker = std::thread(Run);
  wake.notify_all();
}

void TimerRemoveRoutine(void (*routine)()) {
  std::unique_lock guard(lock);
  std::erase_if(routines, [routine](const Routine& r) { return r.Call == routine; });
  if (routines.empty()) StopWorker(guard);  // the timer is given back when nothing is left
}

void TimerAdvanceToFrame(uint64_t frame, uint32_t fps) {
  std::unique_lock guard(lock);
  virtualFrame = frame;
  virtualFps = fps ? fps : 60;
  if (!virtualTime) return;
  // Calls are made in deadline order across routines, as the interrupt would make them.
  const uint64_t now = virtualFrame * TimerInputClock;
  for (;;) {
    Routine* due = nullptr;
    for (Routine& r : routines) {
      const uint64_t deadline = VirtualDeadline(r, r.Calls + 1);
      if (deadline <= now && (!due || deadline < VirtualDeadline(*due, due->Calls + 1))) due = &r;
    }
    if (!due) break;
    CallRoutine(*due);
  }
}

void TimerUseCallerClock() { callerClock = true; }

uint32_t TimerTickCount() {
  std::lock_guard guard(lock);
  return tickCount;
}

void TimerShutdown() {
  std::unique_lock guard(lock);
  routines.clear();
  held = false;
  StopWorker(guard);
  virtualFrame = 0;
  tickCount = 0;
}
