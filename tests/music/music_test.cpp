// tests/music/music_test.cpp: the show's music module: same bytes every run, its shape and timing in two players, its levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "platform/sound/audio_mixer.h"
#include "tests/music/render.h"
#include "tests/support/support.h"
#include "tools/musicgen/corpus.h"
#include "tools/musicgen/score.h"

namespace {

// Checks the generated music against two independent players and against its own timing plan. The
// fixture builds the module in process and renders it once through libxmp; the tests then compare
// that shared result with the generator program's files, with a clock computed from frame counts,
// and with openmpt123's report. The last two tests need no fixture: they look at the raw
// instrument samples and at the seed corpus. Position, row and level checks rest on the timing
// constants below.
constexpr int HeardPositions = 22;       // the show ends once the position passes 21
constexpr double PatternSeconds = 5.12;  // 128 rows of 40 ms
constexpr int RenderRate = 22050;        // 441 frames a tick, 882 a row

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The value of a "Name....: value" line of the peer player's information report.
std::string InfoField(const std::string& info, const std::string& name) {
  // The leading newline and the trailing dot tie the match to a whole label at the start of a
  // line, so a name inside other text is not taken. A label on the report's very first line is
  // therefore not found.
  size_t at = info.find("\n" + name + ".");
  if (at == std::string::npos) return "";
  at = info.find(':', at);
  const size_t end = info.find('\n', at);
  if (at == std::string::npos || end == std::string::npos) return "";
  const size_t first = info.find_first_not_of(' ', at + 1);
  // A value of spaces up to the end of the line gives a `first` at or past `end`, and the result
  // is empty, the same answer as for a missing field.
  return first < end ? info.substr(first, end - first) : "";
}

// Orders before the end marker, as the show's sound system counts positions; -1 when it cannot
// load the module.
int PlayableOrders(const std::vector<uint8_t>& bytes) {
  std::string error;
  LoadedModule* module = LoadModuleBytes(bytes, error);
  // The loader hands back a module even when it could not read the bytes, marked StandIn, so the
  // flag decides and not the pointer. The count is read before FreeModule releases the module.
  const int count = module->StandIn ? -1 : module->Orders;
  FreeModule(module);
  return count;
}

// Rendering is slow enough to share: the bytes and the audio are made once for the suite and only
// read by the tests. They are pointers so that they live exactly from SetUpTestSuite to
// TearDownTestSuite. A failed render shows up in Rendered, which tests that use Music assert
// first.
class ShowMusic : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Bytes = new std::vector<uint8_t>(BuildShowModule());
    Music = new RenderedMusic;
    Rendered = RenderModule(*Bytes, RenderRate, *Music);
  }
  static void TearDownTestSuite() {
    delete Bytes;
    delete Music;
  }
  static std::vector<uint8_t>* Bytes;
  static RenderedMusic* Music;
  static bool Rendered;
};
std::vector<uint8_t>* ShowMusic::Bytes = nullptr;
RenderedMusic* ShowMusic::Music = nullptr;
bool ShowMusic::Rendered = false;

TEST_F(ShowMusic, GeneratorWritesTheSameBytesEveryRun) {
  TempDir dir;
  const std::string exe = MUSICGEN_PATH;
  for (const char* name : {"a.it", "b.it"}) {
    ASSERT_EQ(std::system((exe + " " + (dir / name)).c_str()), 0);
  }
  const std::vector<uint8_t> a = ReadBytes(dir / "a.it");
  EXPECT_EQ(a, ReadBytes(dir / "b.it"));
  // The program's output must also equal what BuildShowModule returns in this process, so the
  // other tests speak for the written file too.
  EXPECT_EQ(a, *Bytes);
  // the temporary file of the atomic write is gone
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

TEST_F(ShowMusic, LibxmpSeesEnoughOrdersOfFullPatterns) {
  ASSERT_TRUE(Rendered);
  const int orders = PlayableOrders(*Bytes);
  EXPECT_GE(orders, HeardPositions + 1);
  for (size_t p = 0; p < Music->PatternRows.size(); ++p) EXPECT_EQ(Music->PatternRows[p], 128) << "pattern " << p;
  const double seconds = Music->TotalTimeMs / 1000.0;
  // One position more than is heard must exist: 23 × 5.12 s = 117.76 s, less one percent for the
  // player's rounding.
  EXPECT_GE(seconds, 0.99 * (HeardPositions + 1) * PatternSeconds);
  EXPECT_NEAR(seconds, orders * PatternSeconds, 0.01 * orders * PatternSeconds);
  EXPECT_NEAR(static_cast<double>(Music->Audio.size() / 2) / RenderRate, orders * PatternSeconds, 0.01 * orders * PatternSeconds);
}

TEST_F(ShowMusic, PositionAdvancesOneOrderEveryPatternLength) {
  ASSERT_TRUE(Rendered);
  ASSERT_FALSE(Music->Ticks.empty());
  // 22050 × 40 / 1000 = 882 frames, with no remainder, so the division below does not drift. Frame
  // 112896 is row 128 of the whole piece, which is position 1, row 0.
  const size_t framesPerRow = RenderRate * 40 / 1000;
  int mismatches = 0;
  for (const TickMark& tick : Music->Ticks) {
    const size_t row = tick.FirstFrame / framesPerRow;
    const int position = static_cast<int>(row / 128);
    if (tick.Position != position || tick.Row != static_cast<int>(row % 128)) {
      // A single slip would put all later ticks out of step, so just the first five are printed
      // while the count goes on.
      if (++mismatches <= 5) {
        ADD_FAILURE() << "at frame " << tick.FirstFrame << " the player reports " << tick.Position << "/" << tick.Row
                      << ", the clock says " << position << "/" << row % 128;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(Music->Ticks.back().Position, PlayableOrders(*Bytes) - 1);
}

TEST_F(ShowMusic, NeverClipsAndTheSectionsStayWithinSixDecibels) {
  ASSERT_TRUE(Rendered);
  // The end lies far beyond the music; MeasureLevel cuts it to the audio's length.
  const SectionLevel whole = MeasureLevel(*Music, 0.0, 1e9);
  EXPECT_EQ(whole.FullScale, 0);
  EXPECT_LT(whole.Peak, 32000);
  double loudest = -200.0, quietest = 0.0;
  for (int p = 0; p < HeardPositions; ++p) {
    if (p == 5) continue;  // the break that dies away
    const SectionLevel l = MeasureLevel(*Music, p * PatternSeconds, (p + 1) * PatternSeconds);
    loudest = std::max(loudest, l.RmsDb);
    quietest = std::min(quietest, l.RmsDb);
    EXPECT_GT(l.RmsDb, -30.0) << "position " << p << " is nearly silent";
  }
  EXPECT_LE(loudest - quietest, 6.0) << "loudest " << loudest << " dB, quietest " << quietest << " dB";
}

TEST_F(ShowMusic, PeerPlayerSeesTheSameOrdersAndLength) {
  int status = 0;
  RunCommand("command -v openmpt123 >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "openmpt123 is not installed (Debian package openmpt123)";
  TempDir dir;
  const std::string file = dir / "coo2.it";
  WriteFileBytes(file, std::string(Bytes->begin(), Bytes->end()));
  const std::string info = RunCommand("openmpt123 --info '" + file + "' 2>&1");
  const std::string orders = InfoField(info, "Orders");
  const std::string duration = InfoField(info, "Duration");
  ASSERT_FALSE(orders.empty()) << info;
  ASSERT_NE(duration.find(':'), std::string::npos) << info;
  EXPECT_EQ(std::stoi(orders), PlayableOrders(*Bytes));
  // The duration has the form minutes:seconds. std::stoi stops at the colon, so "1:57.760" gives 1
  // × 60 + 57.76 = 117.76 s.
  const double seconds = std::stoi(duration) * 60 + std::stod(duration.substr(duration.find(':') + 1));
  const double expected = PlayableOrders(*Bytes) * PatternSeconds;
  EXPECT_NEAR(seconds, expected, 0.01 * expected);
}

TEST(MusicInstruments, LoopsJoinSmoothlyAndOneShotsEndInSilence) {
  for (const SynthSample& s : ComposeShowModule().Samples) {
    ASSERT_FALSE(s.Data.empty()) << s.Name;
    if (s.LoopEnd > s.LoopBegin) {
      ASSERT_LE(s.LoopEnd, s.Data.size()) << s.Name;
      // A loop may not begin at sample 0, because the last check reads the sample before
      // LoopBegin.
      ASSERT_GT(s.LoopBegin, 0u) << s.Name;
      // The step from the loop's last sample back to its first is no larger than the steps inside it.
      int largestStep = 0;
      // The largest step between neighbours inside the loop is the yardstick for the join. LoopEnd
      // is exclusive, so the last sample played is LoopEnd - 1.
      for (uint32_t i = s.LoopBegin + 1; i < s.LoopEnd; ++i) largestStep = std::max(largestStep, std::abs(s.Data[i] - s.Data[i - 1]));
      const int joinStep = std::abs(s.Data[s.LoopBegin] - s.Data[s.LoopEnd - 1]);
      EXPECT_LE(joinStep, largestStep) << s.Name;
      // The wave repeats: the loop's last sample matches the one just before the loop begins.
      EXPECT_LE(std::abs(s.Data[s.LoopEnd - 1] - s.Data[s.LoopBegin - 1]), 327) << s.Name;
    } else {
      EXPECT_LE(std::abs(s.Data.back()), 64) << s.Name << " stops with a click";
    }
  }
}

TEST(MusicSeedCorpus, WrittenByTheGeneratorAndTheValidFilesPlay) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(MUSICGEN_PATH) + " --corpus " + dir.Path()).c_str()), 0);
  for (const CorpusFile& file : MakeSeedCorpus()) {
    // The files on disk are compared with the in-process corpus before the validity test, so the
    // deliberately invalid ones are checked for content as well.
    EXPECT_EQ(ReadBytes(dir / file.Name), file.Bytes) << file.Name;
    if (!file.Valid) continue;
    RenderedMusic music;
    ASSERT_TRUE(RenderModule(file.Bytes, 8000, music)) << file.Name;
    EXPECT_EQ(PlayableOrders(file.Bytes), 2) << file.Name;
    EXPECT_FALSE(music.Audio.empty()) << file.Name;
  }
}

}  // namespace
