// tests/sound/timer_test.cpp: the timer service: its exact rate in virtual time, removal, scripted tick keys, the real-time thread, the start with the heard music.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/host.h"
#include "platform/pc/pc.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_heard.h"
#include "platform/sound/timer.h"
#include "tests/support/support.h"

namespace {
std::atomic<uint32_t> calls{0};
void Count() { calls.fetch_add(1, std::memory_order_relaxed); }
std::atomic<uint32_t> otherCalls{0};
void CountOther() { otherCalls.fetch_add(1, std::memory_order_relaxed); }
// Calls made before the moment the sound system says the music is heard from (read at each call,
// on the timer's thread), and all calls.
std::atomic<uint32_t> callsBeforeHeard{0};
void CountAgainstTheHeardStart() {
  HeardClock::time_point heard;
  if (!SoundHeardStart(heard) || HeardClock::now() < heard - SoundPictureDelay())
    callsBeforeHeard.fetch_add(1, std::memory_order_relaxed);
  Count();
}

class TimerTest : public testing::Test {
 protected:
  void SetUp() override {
    SoundShutdown();
    calls = 0;
    otherCalls = 0;
  }
  void TearDown() override {
    SoundShutdown();
    SetHostSettings(HostSettings{});
  }
  // The stand-in clock's music on the silent clock, once that has made its own first report of
  // the heard start (a later report moves it).
  ModuleHandle PlaySilently() {
    HostSettings h;
    h.Audio = AudioKind::None;
    SetHostSettings(h);
    SoundInitialise(0);
    SoundAutodetect();
    ModuleHandle module = SoundLoadModuleFromMemory({});
    const uint32_t before = SoundHeardReports();
    SoundStartPlaying(module);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SoundHeardReports() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return module;
  }
  void UseVirtualTime(uint32_t fps) {
    HostSettings h;
    h.CaptureDir = dir.Path();
    h.Fps = fps;
    SetHostSettings(h);
  }
  TempDir dir;
};
}  // namespace

TEST_F(TimerTest, VirtualTimeGivesExactly1193182OverThePeriodCallsASecond) {
  // 17045 is the show's 70.002 Hz tick. The count is always the number of whole periods that
  // fit into the virtual time: checked at every frame of the first hour, then every 1000 frames
  // up to ten hours, so it cannot drift.
  for (uint32_t fps : {60u, 25u, 70u, 144u}) {
    SoundShutdown();
    calls = 0;
    UseVirtualTime(fps);
    TimerAddRoutine(Count, 17045);
    const uint64_t hour = uint64_t(fps) * 3600;
    for (uint64_t f = 1; f <= 10 * hour; f += f < hour ? 1 : 1000) {
      TimerAdvanceToFrame(f, fps);
      uint64_t expected = f * TimerInputClock / (uint64_t(fps) * 17045);
      ASSERT_EQ(calls.load(), expected) << "fps " << fps << " frame " << f;
    }
    TimerAdvanceToFrame(10 * hour, fps);
    EXPECT_EQ(calls.load(), 2520067u);  // 36 000 s at 70.00188 Hz
    TimerRemoveRoutine(Count);
  }
}

TEST_F(TimerTest, RoutinesRegisteredLaterCountFromTheirOwnStart) {
  UseVirtualTime(60);
  TimerAdvanceToFrame(600, 60);
  TimerAddRoutine(Count, 17045);
  TimerAdvanceToFrame(660, 60);  // one second later
  EXPECT_EQ(calls.load(), 70u);
  TimerAddRoutine(CountOther, 11931);  // 100.007 Hz
  TimerAdvanceToFrame(720, 60);
  EXPECT_EQ(calls.load(), 140u);
  EXPECT_EQ(otherCalls.load(), 100u);
  TimerRemoveRoutine(Count);
  TimerAdvanceToFrame(780, 60);
  EXPECT_EQ(calls.load(), 140u);
  EXPECT_EQ(otherCalls.load(), 200u);
  TimerRemoveRoutine(CountOther);
  TimerAdvanceToFrame(900, 60);
  EXPECT_EQ(otherCalls.load(), 200u);
}

TEST_F(TimerTest, CallsOfSeveralRoutinesComeInDeadlineOrder) {
  // A starts at frame 0, B one frame (16.7 ms) later, both every 14.3 ms: A 14.3, A 28.6,
  // B 31.0, A 42.9, B 45.2, A 57.1, B 59.5 ms.
  static std::string order;
  order.clear();
  UseVirtualTime(60);
  TimerAddRoutine([] { order += 'A'; }, 17045);
  TimerAdvanceToFrame(1, 60);
  TimerAddRoutine([] { order += 'B'; }, 17045);
  TimerAdvanceToFrame(60, 60);
  EXPECT_EQ(order.substr(0, 7), "AABABAB");
  EXPECT_EQ(std::count(order.begin(), order.end(), 'A'), 70);
  EXPECT_EQ(std::count(order.begin(), order.end(), 'B'), 68);
}

TEST_F(TimerTest, TheFrameEndOfACaptureFiresTheTicks) {
  UseVirtualTime(60);
  SoundInitialise(0);
  TimerAddRoutine(Count, 17045);
  for (int f = 0; f < 600; ++f) SoundEndOfFrame();
  EXPECT_EQ(calls.load(), 700u);
  TimerRemoveRoutine(Count);
}

TEST_F(TimerTest, ScriptedTickKeysArriveAfterThatManyCalls) {
  UseVirtualTime(70);
  HostSettings h = Host();
  h.Keys = ParseHostSettings("keys=a@tick:10").Keys;
  SetHostSettings(h);
  ResetMachine();  // empties the key buffer
  auto keyWaiting = [] {
    RealModeRegisters r{};
    r.EAX = 0x0100;
    SimulateRealModeInt(0x16, r);
    return (r.Flags & ZeroFlag) == 0;
  };
  TimerAddRoutine(Count, 17045);
  uint64_t frame = 0;
  while (calls.load() < 9) TimerAdvanceToFrame(++frame, 70);
  EXPECT_FALSE(keyWaiting());
  while (calls.load() < 10) TimerAdvanceToFrame(++frame, 70);
  EXPECT_TRUE(keyWaiting());
  TimerRemoveRoutine(Count);
}

TEST_F(TimerTest, RealTimeThreadCallsUntilRemoved) {
  TimerAddRoutine(Count, 1193);  // 1000 Hz
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (calls.load() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(calls.load(), 20u);
  TimerRemoveRoutine(Count);
  uint32_t after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), after);
  EXPECT_EQ(TimerTickCount(), after);
}

TEST_F(TimerTest, RoutinesAddedWhileMusicPlaysStartWhenItIsHeard) {
  // An output that says its first sample will be heard 300 ms from now.
  ModuleHandle module = PlaySilently();
  const uint32_t rate = CurrentSoundSettings().Rate;
  const auto reported = std::chrono::steady_clock::now();
  SoundReportHeardStart(reported, -int64_t(rate) * 3 / 10, 0, rate, ExactReports);
  callsBeforeHeard = 0;
  TimerAddRoutine(CountAgainstTheHeardStart, 1193);  // 1000 Hz
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (calls.load() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  TimerRemoveRoutine(CountAgainstTheHeardStart);
  EXPECT_GE(calls.load(), 20u);
  // Each call itself looks at the heard start in force, so this holds however late any thread
  // runs (a silent clock held up may say its own start again, and the calls follow it).
  EXPECT_EQ(callsBeforeHeard.load(), 0u) << "called before the music is heard";
  SoundReleaseModule(module);
}

TEST_F(TimerTest, TicksWaitWithAHeardStartThatMovesLaterAndGoOnFromThere) {
  // A stream that stalls holds its heard frame, so the heard start it says moves later by the
  // stall: the ticks stand still as long, with no burst afterwards.
  ModuleHandle module = PlaySilently();
  const uint32_t rate = CurrentSoundSettings().Rate;
  TimerAddRoutine(Count, 1193);  // 1000 Hz
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Heard frame 0 now: the first sample is heard from now on, 50 ms later than first said.
  const auto stalled = std::chrono::steady_clock::now();
  SoundReportHeardStart(stalled, 0, 0, rate, ExactReports);
  std::this_thread::sleep_for(std::chrono::milliseconds(230));
  // 280 ms after the first start, 230 after the new one: about 230 calls, not 280. The count is
  // read before the clock: a count read earlier can only be smaller, so a late thread here never
  // fails the bound, which ticks that ran on through the stall exceed by the 50 ms they ran.
  const uint32_t count = calls.load();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stalled);
  EXPECT_LE(count, uint32_t(elapsed.count()) + 2) << "the ticks ran on while the music stood still";
  EXPECT_GE(count, 100u);
  TimerRemoveRoutine(Count);
  SoundReleaseModule(module);
}

TEST_F(TimerTest, TicksAreTakenAheadByThePictureDelayEvenWhenTheMusicIsHeardJustAfterTheirStart) {
  // Heard 3 ms after the routine is added, with a picture delay of 16 ms: the ticks run from
  // 13 ms before their registration, as the heard position is read 16 ms ahead.
  ModuleHandle module = PlaySilently();
  const uint32_t rate = CurrentSoundSettings().Rate;
  SoundSetPictureDelay(std::chrono::milliseconds(16));
  const auto added = std::chrono::steady_clock::now();
  SoundReportHeardStart(added, -int64_t(rate) * 3 / 1000, 0, rate, ExactReports);
  TimerAddRoutine(Count, 1193);  // 1000 Hz
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // The clock is read before the count: a count read later can only be larger.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - added);
  EXPECT_GE(calls.load(), uint32_t(elapsed.count()) + 10);
  TimerRemoveRoutine(Count);
  SoundSetPictureDelay(std::chrono::nanoseconds(0));
  SoundReleaseModule(module);
}
