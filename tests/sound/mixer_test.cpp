// tests/sound/mixer_test.cpp: the heard queue and the mixer's published position and row behind a device latency.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sound/audio_mixer.h"
#include "tests/sound/tiny_module.h"

namespace {
// 40 ms a row at 44 100 Hz.
constexpr uint64_t FramesPerRow = 1764;

struct ModuleFixture {
  explicit ModuleFixture(std::vector<uint8_t> bytes) {
    std::string error;
    module = LoadModuleBytes(bytes, error);
  }
  ~ModuleFixture() { FreeModule(module); }
  LoadedModule* module;
};
}  // namespace

TEST(HeardQueue, FindsTheTickThatHoldsTheSample) {
  HeardQueue q;
  q.Push({100, 0, 0});
  q.Push({200, 0, 1});
  q.Push({300, 0, 2});
  struct Case {
    uint64_t heard;
    bool found;
    uint16_t row;
  } cases[] = {{99, false, 0}, {100, true, 0}, {199, true, 0}, {200, true, 1}, {250, true, 1}, {300, true, 2}, {5000, true, 2}};
  for (const Case& c : cases) {
    HeardMark m;
    ASSERT_EQ(q.Find(c.heard, m), c.found) << c.heard;
    if (c.found) {
      EXPECT_EQ(m.Row, c.row) << c.heard;
    }
  }
  // The passed marks are gone; the last one stays until a newer one is heard.
  EXPECT_EQ(q.Size(), 1u);
}

TEST(HeardQueue, AFullQueueDropsTheOldestMark) {
  HeardQueue q;
  for (uint64_t i = 0; i < HeardQueue::Capacity + 10; ++i) q.Push({i * 10, 0, uint16_t(i)});
  EXPECT_EQ(q.Size(), HeardQueue::Capacity);
  HeardMark m;
  ASSERT_TRUE(q.Find(0xFFFFFFFF, m));
  EXPECT_EQ(m.Row, HeardQueue::Capacity + 9);
}

TEST(SongMixer, LoadsTheOrderListUpToItsEndMarker) {
  ModuleFixture f(TinyItModule(5));
  ASSERT_FALSE(f.module->StandIn);
  EXPECT_EQ(f.module->Orders, 5);
}

TEST(SongMixer, ThePublishedRowIsTheRowAtTheSpeaker) {
  // The device holds 3000 frames between the mixer and the speaker and asks for 1000 at a time:
  // the row published after each buffer is that of the sample handed over 3000 frames earlier,
  // never that of the mixer's newest tick.
  ModuleFixture f(TinyItModule(3));
  SongMixer mixer;
  MixFormat format;
  mixer.Start(f.module, format);
  std::vector<uint8_t> buffer(1000 * format.FrameBytes());
  const uint32_t latency = 3000;
  for (int call = 0; call < 700; ++call) {
    uint64_t before = mixer.Mixed();
    mixer.MixForDevice(buffer.data(), 1000, latency);
    if (before < latency) {
      EXPECT_EQ(mixer.Row.load(), 0);
      continue;
    }
    uint64_t rows = (before - latency) / FramesPerRow;
    ASSERT_EQ(mixer.Position.load(), (rows / 128) % 3) << "call " << call;
    ASSERT_EQ(mixer.Row.load(), rows % 128) << "call " << call;
  }
  mixer.Stop();
}

TEST(SongMixer, StandInClockCountsRowsWithoutLooping) {
  std::string error;
  LoadedModule* standIn = LoadModuleBytes(std::vector<uint8_t>{'n', 'o', 't'}, error);
  ASSERT_TRUE(standIn->StandIn);
  EXPECT_FALSE(error.empty());
  SongMixer mixer;
  MixFormat format;
  format.Rate = 11025;  // 441 frames a row
  mixer.Start(standIn, format);
  std::vector<uint8_t> buffer(441 * format.FrameBytes());
  for (uint64_t row = 0; row < 30 * 128; ++row) {
    mixer.Mix(buffer.data(), 441);
    mixer.Publish(mixer.Mixed() - 1);
    ASSERT_EQ(mixer.Position.load(), row / 128);
    ASSERT_EQ(mixer.Row.load(), row % 128);
  }
  mixer.Stop();
  FreeModule(standIn);
}

// A stop of the output takes the mixer back to the sample being heard: the frames from there on
// come again, byte for byte, and then the music goes on as if it had never stopped; a sample no
// longer kept, or one not yet mixed, leaves the mixer where it is.
TEST(SongMixer, RewindHandsTheHeardFramesOutAgain) {
  ModuleFixture f(TinyItModule(3));
  MixFormat format;
  const uint32_t bytes = format.FrameBytes();
  std::vector<uint8_t> straight(30000 * bytes), rewound(30000 * bytes);
  SongMixer a, b;
  a.Start(f.module, format);
  a.Mix(straight.data(), 30000);
  a.Stop();
  b.Start(f.module, format);
  b.Mix(rewound.data(), 12000);
  EXPECT_FALSE(b.Rewind(12001));
  ASSERT_TRUE(b.Rewind(9000));  // 3000 frames mixed ahead of the speaker
  EXPECT_EQ(b.Mixed(), 9000u);
  b.Mix(rewound.data() + 9000 * bytes, 1000);  // partly from the history, then on
  b.Mix(rewound.data() + 10000 * bytes, 20000);
  EXPECT_EQ(b.Mixed(), 30000u);
  EXPECT_TRUE(rewound == straight);
  std::vector<uint8_t> more(size_t(SongMixer::HistoryFrames) * bytes);
  b.Mix(more.data(), SongMixer::HistoryFrames);
  EXPECT_FALSE(b.Rewind(29999));  // one frame more than is kept
  EXPECT_EQ(b.Mixed(), 30000u + SongMixer::HistoryFrames);
  b.Stop();
}

// The moment each order position begins, by the module's timing: 128 rows of 40 ms a position,
// in the player and in the stand-in clock; none past the order list.
TEST(SongMixer, PositionSecondsFollowTheModulesTiming) {
  ModuleFixture f(TinyItModule(4));
  std::string error;
  LoadedModule* standIn = LoadModuleBytes(std::vector<uint8_t>{'n', 'o'}, error);
  for (LoadedModule* module : {f.module, standIn}) {
    for (uint16_t p = 0; p < 4; ++p) EXPECT_NEAR(PositionSeconds(module, p), p * 5.12, 0.002) << p;
  }
  EXPECT_EQ(PositionSeconds(f.module, 4), -1);
  EXPECT_EQ(PositionSeconds(standIn, StandInOrders), -1);
  FreeModule(standIn);
}
