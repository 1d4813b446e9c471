// tests/show/player_test.cpp: the show begun at a later moment (from=) and moved by the player's keys in a capture, against the whole capture: frames by number and bytes, sound by samples, the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <span>
#include <filesystem>
#include <string>

#include "demo/music.h"
#include "demo/show.h"
#include "demo/timeline.h"
#include "platform/host.h"
#include "platform/sound/sound_internal.h"
#include "tests/show/run_show.h"
#include "tests/support/support.h"

namespace {
// 4410 samples a frame at 44 100 Hz: every frame ends on a whole sample.
constexpr int Fps = 10;
constexpr size_t Rate = 44100, SampleBytes = 4, WavHeader = 44;

struct Capture {
  TempDir Dir;
  ShowRun Run;
};

void CaptureInto(Capture& c, const std::string& words) {
  c.Run = RunShow({}, "fps=" + std::to_string(Fps) + " " + words + " capture=" + c.Dir.Path());
}

const Capture& Whole() {
  static Capture whole;
  static bool made = false;
  if (!made) {
    made = true;
    CaptureInto(whole, "");
  }
  return whole;
}

std::string FrameBytes(const Capture& c, size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frames/%06zu.png", number);
  return ReadFileBytes(c.Dir / name);
}
size_t FrameCount(const Capture& c) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(c.Dir / "frames")) n += e.is_regular_file();
  return n;
}
// The samples of audio.wav from sample `from` on.
std::string Samples(const Capture& c, size_t from) {
  const std::string wav = ReadFileBytes(c.Dir / "audio.wav");
  const size_t at = WavHeader + from * SampleBytes;
  return wav.size() >= at ? wav.substr(at) : std::string("too short");
}

std::string Line(const TraceFrame& f) {
  return std::to_string(f.Scene) + "/" + std::to_string(f.Loop) + " " + std::to_string(f.Pos) + ":" +
         std::to_string(f.Row) + " t" + std::to_string(f.T) + " f" + std::to_string(f.F) + " c" +
         std::to_string(f.C) + " k" + std::to_string(f.Key) + " " + std::to_string(f.Shows) + f.Note;
}

// The frames from `first` (a number of the whole capture) on are those of `c` from `at`, byte
// for byte, as are the lines of their trace.
void ExpectTheWholeOnesFrames(const Capture& c, size_t at, size_t first, const std::string& what) {
  const Capture& whole = Whole();
  const size_t count = whole.Run.Trace.size() - (first - 1);
  ASSERT_EQ(c.Run.Trace.size() - (at - 1), count) << what;
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(Line(c.Run.Trace[at - 1 + i]), Line(whole.Run.Trace[first - 1 + i])) << what << ", frame " << at + i;
    ASSERT_TRUE(FrameBytes(c, at + i) == FrameBytes(whole, first + i)) << what << ", frame " << at + i;
  }
}

// The number of the whole capture's first frame of a scene.
size_t FirstFrameOf(int scene) {
  const auto& trace = Whole().Run.Trace;
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].Scene == scene) return i + 1;
  return 0;
}
}  // namespace

// From a moment inside scene 12 (the feedback zoom, where the frame before and the trail behind
// it are in every picture) and from scene 13's first frame: the capture writes the whole one's
// frames from number ⌊T × fps⌋ + 1 on under the same numbers, and its sound from sample T × rate.
TEST(Player, ACaptureFromALaterMomentIsTheRestOfTheWholeOne) {
  const Capture& whole = Whole();
  ASSERT_EQ(whole.Run.ExitCode, 0) << whole.Run.Errors;
  const size_t sceneStart = FirstFrameOf(13);
  ASSERT_GT(sceneStart, 100u);
  struct Case {
    std::string from;
    size_t hidden;  // frames replayed unseen
    size_t sample;  // the first sample of audio.wav
  };
  const size_t before = sceneStart - 1;
  const Case cases[] = {
      {"1:24.37", 843, 84 * Rate + 37 * Rate / 100},
      {std::to_string(before / Fps) + "." + std::to_string(before % Fps), before, before * Rate / Fps},
  };
  for (const Case& c : cases) {
    Capture later;
    CaptureInto(later, "from=" + c.from);
    ASSERT_EQ(later.Run.ExitCode, 0) << c.from << ": " << later.Run.Errors;
    EXPECT_EQ(later.Run.Errors, "") << c.from;
    EXPECT_EQ(FrameCount(later), whole.Run.Trace.size() - c.hidden) << c.from;
    EXPECT_EQ(FrameBytes(later, c.hidden), "") << c.from << ": no frame before the moment";
    ASSERT_EQ(later.Run.Trace.size(), whole.Run.Trace.size() - c.hidden) << c.from;
    // The trace counts the frames seen: line 1 is frame hidden + 1.
    for (size_t i = 0; i < later.Run.Trace.size(); ++i)
      ASSERT_EQ(Line(later.Run.Trace[i]), Line(whole.Run.Trace[c.hidden + i])) << c.from << ", frame " << c.hidden + 1 + i;
    for (size_t n = c.hidden + 1; n <= whole.Run.Trace.size(); ++n)
      ASSERT_TRUE(FrameBytes(later, n) == FrameBytes(whole, n)) << c.from << ", frame " << n;
    EXPECT_TRUE(Samples(later, 0) == Samples(whole, c.sample)) << c.from;
  }
  EXPECT_EQ(Whole().Run.Trace[before].Scene, 13);
}

// Home at frame 150: the show begins again, and what follows is the whole capture from its first
// frame, pictures, trace and sound. Page Down at frame 150: the next frame is the next scene's
// first, and the rest follows as in the whole capture.
TEST(Player, TheStartAndNextSceneKeysPlayTheShowAgainExactly) {
  const Capture& whole = Whole();
  const int scene = whole.Run.Trace[149].Scene;
  const size_t next = FirstFrameOf(scene + 1);
  struct Case {
    const char* key;
    size_t first;  // the whole capture's frame that frame 151 is
  };
  for (const Case& c : {Case{"home", 1}, Case{"pgdn", next}}) {
    Capture moved;
    CaptureInto(moved, std::string("keys=") + c.key + "@frame:150");
    ASSERT_EQ(moved.Run.ExitCode, 0) << c.key << ": " << moved.Run.Errors;
    ExpectTheWholeOnesFrames(moved, 151, c.first, c.key);
    EXPECT_TRUE(Samples(moved, 150 * Rate / Fps) == Samples(whole, (c.first - 1) * Rate / Fps)) << c.key;
  }
}

// A moment past the end gives one line, and the show plays from its start.
TEST(Player, AMomentPastTheEndPlaysFromTheStart) {
  const ShowRun run = RunShow({}, "fps=10 noframes from=3:00 keys=esc@frame:3");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Errors, "CORVID_HOST: from=3:00 is past the show's end (1:58), the show plays from its start\n");
  ASSERT_EQ(run.Trace.size(), 3u);
  EXPECT_EQ(Line(run.Trace[0]), Line(Whole().Run.Trace[0]));
}

// The scene marks come from the timeline's last positions and the module's timing: each is where
// the whole capture's trace shows the scene's first frame, and the length is the capture's.
TEST(Player, TheSceneMarksAreWhereTheScenesBegin) {
  const std::string bytes = ReadFileBytes(std::string(CORVID_DATA_DIR) + "/coo2.it");
  Music = SoundLoadModuleFromMemory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_FALSE(SoundModuleIsStandIn(Music));
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  h.Fps = Fps;
  SetHostSettings(h);
  StartPosition = 0;
  MarkScenes();
  for (int scene = 1; scene <= 14; ++scene)
    EXPECT_EQ(std::llround(SceneStartSeconds(scene) * Fps) + 1, int64_t(FirstFrameOf(scene))) << "scene " << scene;
  EXPECT_EQ(std::llround(ShowLengthSeconds() * Fps), int64_t(Whole().Run.Trace.size()));
  SoundReleaseModule(Music);
  Music = nullptr;
}
