// tests/spine/show_test.cpp: the command line, the start value, Random, the ticks, the keyboard poll and the farewell.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "3d/random.h"
#include "demo/show.h"
#include "platform/host.h"
#include "platform/pc/keyboard.h"
#include "platform/monitor/frame_end.h"
#include "platform/pc/pc.h"

TEST(CommandLine, PositionalParameters) {
  struct Case {
    std::vector<std::string> params;
    int32_t depth;
    bool setup;
    bool hasStart;
    int16_t start;
  };
  const Case cases[] = {
      {{}, 32, false, false, 0},
      {{"24", "setup"}, 24, true, false, 0},
      {{"16", "setup", "5"}, 16, true, true, 5},
      {{"16", "x", "5", "y"}, 16, false, false, 0},  // four: parameter 3 is ignored
      {{"SETUP"}, 32, true, false, 0},
      {{"setupx"}, 32, false, false, 0},             // a longer word is not "setup"
      {{"12"}, 32, false, false, 0},
      {{"15"}, 15, false, false, 0},
      {{"8", "Setup"}, 8, true, false, 0},
      {{"32", "x", "abc"}, 32, false, true, 0},
  };
  for (const Case& c : cases) {
    CommandLine cl = ParseCommandLine(c.params);
    std::string where = c.params.empty() ? "(none)" : c.params[0];
    EXPECT_EQ(cl.Depth, c.depth) << where;
    EXPECT_EQ(cl.Setup, c.setup) << where;
    EXPECT_EQ(cl.HasStartPosition, c.hasStart) << where;
    EXPECT_EQ(cl.StartPosition, c.start) << where;
  }
}

TEST(CommandLine, StartValueConversion) {
  struct Case { const char* text; int16_t value; };
  const Case cases[] = {
      {"abc", 0}, {"$10", 16}, {"-3", -3}, {"7x", 7}, {"  +12", 12}, {"$ff", 255},
      {"-$10", -16}, {"65536", 0}, {"65535", -1}, {"99", 99}, {"", 0}, {"-", 0}, {"\t5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadStartValue(c.text), c.value) << c.text;
}

TEST(Random, FirstValuesOfTheSharedSequence) {
  RandomSeed = 0;
  const uint32_t ranges[] = {360, 360, 360, 1, 200, 2, 400, 250};
  const uint32_t expected[] = {0, 11, 309, 0, 54, 1, 127, 40};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Random(ranges[i]), expected[i]) << "draw " << i;
  RandomSeed = 0;
}

TEST(Ticks, CycleTicksWrapsAtNinety) {
  SetSceneTicks(0);
  SetFreeTicks(0);
  SetCycleTicks(0);
  for (int i = 0; i < 89; ++i) TickHandler();
  EXPECT_EQ(TicksCycle(), 89);
  TickHandler();
  EXPECT_EQ(TicksCycle(), 0);
  EXPECT_EQ(TicksScene(), 90);
  EXPECT_EQ(TicksFree(), 90);
  SetCycleTicks(200);  // a value out of range comes back to 0 at the next tick
  TickHandler();
  EXPECT_EQ(TicksCycle(), 0);
}

// The real TickHandler runs flat out on one thread while this one stores resets the way the
// drawing loop does. A counter is reset only once it has reached `Full`, and checked after a few
// more ticks of another counter (the clock): a value still at `Full` or above after fewer than
// `Full` / 2 ticks of the clock means the timer thread wrote the old count back over the reset.
TEST(Ticks, ResetsFromAnotherThreadHold) {
  struct Case {
    const char* name;
    std::atomic<int32_t>& reset;
    std::atomic<int32_t>& clock;
    int32_t full;
  };
  const Case cases[] = {{"scene", SceneTicks, FreeTicks, 200}, {"cycle", CycleTicks, FreeTicks, 60},
                        {"free", FreeTicks, SceneTicks, 200}};
  for (const Case& c : cases) {
    SetSceneTicks(0);
    SetFreeTicks(0);
    SetCycleTicks(0);
    std::atomic<bool> stop{false};
    std::thread timer([&stop] {
      while (!stop.load(std::memory_order_relaxed)) TickHandler();
    });
    int lost = 0, resets = 0;
    // 20 000 resets, or as many as three seconds allow where the two threads share one core.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (; resets < 20000 && std::chrono::steady_clock::now() < end; ++resets) {
      while (c.reset.load(std::memory_order_relaxed) < c.full) std::this_thread::yield();
      // The clock is read before the reset, so that a pause of this thread between the two
      // counts against the clock, never for a lost reset.
      const int32_t from = c.clock.load(std::memory_order_relaxed);
      c.reset.store(0, std::memory_order_relaxed);
      while (c.clock.load(std::memory_order_relaxed) - from < 3) std::this_thread::yield();
      const int32_t after = c.reset.load(std::memory_order_relaxed);
      // Fewer ticks than `Full` since the reset: only a lost reset leaves the count that high.
      if (c.clock.load(std::memory_order_relaxed) - from < c.full / 2 && after >= c.full) ++lost;
    }
    stop.store(true, std::memory_order_relaxed);
    timer.join();
    EXPECT_EQ(lost, 0) << c.name << ": resets lost out of " << resets;
  }
  SetSceneTicks(0);
  SetFreeTicks(0);
  SetCycleTicks(0);
}

TEST(Keyboard, OneKeyPerPoll) {
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  SetHostSettings(h);
  ResetMachine();
  LastKey = 0;
  EXPECT_FALSE(PollKeyboard());
  EXPECT_EQ(LastKey, 0);
  QueueKey('a');
  QueueKey(27);
  EXPECT_TRUE(PollKeyboard());
  EXPECT_EQ(LastKey, 'a');
  EXPECT_TRUE(PollKeyboard());
  EXPECT_EQ(LastKey, 27);
  EXPECT_FALSE(PollKeyboard());
  EXPECT_EQ(LastKey, 27);  // LastKey keeps its value
}

TEST(Keyboard, AFloodedBufferKeepsSixteenKeys) {
  ResetMachine();
  for (int i = 0; i < 100; ++i) QueueKey(uint8_t('a' + i % 26));
  int read = 0;
  while (PollKeyboard()) ++read;
  EXPECT_EQ(read, KeyBufferSize);
}

// The frame end is the show's to call: a poll only asks the BIOS, so a second poll in a frame
// shows nothing twice and moves no virtual time.
TEST(Keyboard, APollEndsNoFrame) {
  ResetMachine();
  const uint32_t before = FramesEnded();
  QueueKey('a');
  EXPECT_TRUE(PollKeyboard());
  EXPECT_FALSE(PollKeyboard());
  EXPECT_EQ(FramesEnded(), before);
}

TEST(Keyboard, ScriptedFrameKeysArriveBeforeTheirPoll) {
  ResetMachine();
  // Frames count from the program's first frame end: script relative to the count so far.
  const uint32_t base = FramesEnded();
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  h.Keys = {{'x', false, base + 2}, {27, false, base + 3}};
  SetHostSettings(h);
  LastKey = 0;
  // The show's frame end: the machine's, then the poll.
  auto endFrame = [] {
    EndOfFrame();
    return PollKeyboard();
  };
  EXPECT_FALSE(endFrame());
  EXPECT_TRUE(endFrame());
  EXPECT_EQ(LastKey, 'x');
  EXPECT_TRUE(endFrame());
  EXPECT_EQ(LastKey, 27);
  SetHostSettings(HostSettings{});
}

TEST(Farewell, ContactLinesAreTwentyNineColumns) {
  std::vector<std::string> lines = FarewellLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("demo over. ", 0), 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].size(), 29u) << lines[i];
    EXPECT_NE(lines[i].back(), ' ');
  }
  EXPECT_EQ(lines[1][0], ' ');
  EXPECT_EQ(lines[3], "");
  EXPECT_FALSE(lines[4].empty());
}
