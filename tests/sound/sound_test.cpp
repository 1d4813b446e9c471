// tests/sound/sound_test.cpp: the sound system through its calls: capture in virtual time, go-to-position, stop, the fallbacks, the WAV files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/host.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_capture.h"
#include "platform/sound/sound_internal.h"
#include "tests/sound/tiny_module.h"
#include "tests/support/support.h"

namespace {
// Drives the one process-wide sound system through load, start, frame end and stop, then checks
// the position and row it reports, the lines it prints to stderr and the WAV bytes it leaves. With
// capture on, SoundEndOfFrame moves time on by 44100 / fps samples, so expected rows come from
// integer arithmetic; the device tests run in real time and poll with WaitFor. Sound state
// outlives a test, so the fixture shuts the system down before and after each one, and tests that
// loop over cases do so again for every case.
constexpr uint64_t FramesPerRow = 1764;  // 40 ms at 44 100 Hz

// Reads four bytes, lowest first, so at + 3 must lie inside the string. The cast to uint8_t comes
// before the widening because char may be signed: a byte of 0x80 or more would otherwise fill the
// upper bits with ones.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Counts newlines, so a last line without one is not counted.
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

template <typename Predicate>
bool WaitFor(Predicate p) {
  // The steady clock keeps the ten-second limit independent of changes to the system time.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!p()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override { SoundShutdown(); }
  void TearDown() override {
    // Shut down first, while the test's settings still hold; the switches and host settings are
    // then put back so that the next test does not inherit them.
    SoundShutdown();
    SoundForceNoDevice(false);
    SoundAcceptDummyDriver(false);
    SetHostSettings(HostSettings{});
  }
  void Host(const std::string& words) { SetHostSettings(ParseHostSettings(words)); }
  void Capture(const std::string& dir, uint32_t fps) { Host("monitor=headless capture=" + dir + " fps=" + std::to_string(fps)); }
  ModuleHandle Load(const std::vector<uint8_t>& bytes) { return SoundLoadModuleFromMemory(bytes); }
  TempDir dir;
};
}  // namespace

TEST_F(SoundTest, CapturedPositionAndRowFollowVirtualTime) {
  Capture(dir.Path(), 60);
  SoundInitialise(0);
  SoundAutodetect();
  ModuleHandle m = Load(TinyItModule(3));
  ASSERT_FALSE(SoundModuleIsStandIn(m));
  SoundStartPlaying(m);
  // Three patterns of 128 rows, then the module loops back to position 0.
  for (uint64_t frame = 1; frame <= 3 * 128 * 12 / 5 + 300; ++frame) {
    SoundEndOfFrame();
    // At 60 frames a second a frame is 735 samples and a row 2.4 frames. Frame 2 ends at sample
    // 1470, still row 0; frame 3 at 2205, row 1; frame 12 at exactly 8820, where row 5 already
    // counts as begun.
    uint64_t rows = frame * 735 / FramesPerRow;
    // The wrap falls between frames 921 and 922: frame 922 gives 384 rows, and 384 / 128 = 3
    // becomes position 0 again.
    ASSERT_EQ(SoundPosition(), (rows / 128) % 3) << "frame " << frame;
    ASSERT_EQ(SoundRow(), rows % 128) << "frame " << frame;
  }
  SoundReleaseModule(m);
}

TEST_F(SoundTest, GoToPositionInsideAtAndBeyondTheOrderList) {
  struct Case {
    uint16_t position;
    // The module has orders 0 to 2, so 3 is the first position outside; it, 4 and 65535 all start
    // the music at position 0.
    uint16_t expected;
  } cases[] = {{2, 2}, {1, 1}, {3, 0}, {4, 0}, {uint16_t(-1), 0}};
  for (const Case& c : cases) {
    SoundShutdown();
    Capture(dir.Path(), 60);
    SoundInitialise(0);
    ModuleHandle m = Load(TinyItModule(3));
    SoundStartPlaying(m);
    SoundGotoPosition(c.position);
    // Sixty frames are 44100 samples, exactly 25 rows. Finding row 25 in every case shows that the
    // jump begins at row 0 of its position, and 25 is too few to reach the next one.
    for (int frame = 0; frame < 60; ++frame) SoundEndOfFrame();
    EXPECT_EQ(SoundPosition(), c.expected) << "go to " << c.position;
    EXPECT_EQ(SoundRow(), 60 * 735 / FramesPerRow) << "go to " << c.position;
    SoundReleaseModule(m);
  }
}

TEST_F(SoundTest, StopOutputFreezesThePositionAndKeepsTheModule) {
  Capture(dir.Path(), 60);
  SoundInitialise(0);
  ModuleHandle m = Load(TinyItModule(3));
  SoundStartPlaying(m);
  for (int frame = 0; frame < 100; ++frame) SoundEndOfFrame();
  uint16_t row = SoundRow();
  EXPECT_GT(row, 0);
  SoundStopOutput();
  // These frames still count for the capture: no row passes, but their samples are written as
  // silence.
  for (int frame = 0; frame < 100; ++frame) SoundEndOfFrame();
  EXPECT_EQ(SoundRow(), row);
  EXPECT_EQ(SoundPosition(), 0);
  // Still loaded: it plays again from the start.
  EXPECT_EQ(SoundModuleOrders(m), 3);
  SoundStartPlaying(m);
  SoundGotoPosition(1);
  for (int frame = 0; frame < 30; ++frame) SoundEndOfFrame();
  EXPECT_EQ(SoundPosition(), 1);
  // 30 * 735 / 1764 is 12.5, so row 12: the count began afresh and did not go on from row 41,
  // where the stop left it.
  EXPECT_EQ(SoundRow(), 30 * 735 / FramesPerRow);
  SoundFinishCapture();
  // The sound after the stop is silence, and every frame has its samples.
  std::string wav = ReadFileBytes(dir / "audio.wav");
  // A 44-byte header, then 100 frames played, 100 stopped and 30 played again, each of 735 samples
  // of 4 bytes.
  ASSERT_EQ(wav.size(), 44u + 230 * 735 * 4);
  // Frames 150 to 189 lie well inside the stopped stretch of 100 to 199; the next check takes
  // frames 10 to 49 from the music.
  EXPECT_EQ(wav.substr(44 + 150 * 735 * 4, 40 * 735 * 4), std::string(40 * 735 * 4, '\0'));
  EXPECT_NE(wav.substr(44 + 10 * 735 * 4, 40 * 735 * 4), std::string(40 * 735 * 4, '\0'));
  SoundReleaseModule(m);
}

TEST_F(SoundTest, CaptureSoundIsExactToTheSampleAndRepeatable) {
  // 144 frames a second: 306.25 samples a frame; 1000 frames hold exactly 306 250.
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    SoundShutdown();
    std::string out = dir / ("run" + std::to_string(run));
    Capture(out, 144);
    SoundInitialise(0);
    SoundAutodetect();
    for (int frame = 0; frame < 10; ++frame) SoundEndOfFrame();  // before playing: silence
    ModuleHandle m = Load(TinyItModule(2));
    SoundStartPlaying(m);
    SoundGotoPosition(1);
    for (int frame = 10; frame < 1000; ++frame) SoundEndOfFrame();
    EXPECT_TRUE(std::filesystem::exists(out + "/audio.wav.part"));
    SoundFinishCapture();
    // A second finish must do no harm: the checks below read the file after both calls.
    SoundFinishCapture();
    EXPECT_FALSE(std::filesystem::exists(out + "/audio.wav.part"));
    files[run] = ReadFileBytes(out + "/audio.wav");
    SoundReleaseModule(m);
  }
  const std::string& wav = files[0];
  // Dropping the quarter sample of each frame would give 306000 samples, 250 short, so the
  // remainder has to be carried from frame to frame.
  ASSERT_EQ(wav.size(), 44u + 306250 * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(Le32(wav, 40), 306250u * 4);
  // Compared inside EXPECT_TRUE so that a failure does not print over a megabyte of samples from
  // each file.
  EXPECT_TRUE(files[0] == files[1]) << "two captures differ";
}

TEST_F(SoundTest, NoSoundDeviceMeansSilenceWithOneLine) {
  struct Case {
    const char* name;
    bool force;
    const char* driver;
  } cases[] = {{"forced", true, nullptr}, {"dummy driver", false, "dummy"}};
  for (const Case& c : cases) {
    SoundShutdown();
    Host("monitor=headless audio=auto");
    SoundForceNoDevice(c.force);
    ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
    // Capturing begins before SoundInitialise, so a line printed by either call is counted.
    testing::internal::CaptureStderr();
    SoundInitialise(0);
    SoundAutodetect();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CurrentSoundSettings().Device, SoundDevice::Silence) << c.name;
    EXPECT_EQ(Lines(err), 1) << c.name << ": " << err;
  }
  // Silence still plays the module in real time.
  ModuleHandle m = Load(TinyItModule(3));
  SoundStartPlaying(m);
  EXPECT_TRUE(WaitFor([] { return SoundRow() >= 3; }));
  SoundStopOutput();
  uint16_t row = SoundRow();
  // 100 ms is two and a half rows, long enough for a clock still running to show a new row.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(SoundRow(), row);
  SoundReleaseModule(m);
}

TEST_F(SoundTest, ChosenSilenceSaysNothing) {
  Host("monitor=headless audio=none");
  testing::internal::CaptureStderr();
  SoundInitialise(0);
  SoundAutodetect();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(CurrentSoundSettings().Device, SoundDevice::Silence);
}

TEST_F(SoundTest, AModuleThatCannotBeLoadedGivesTheStandInClock) {
  // The file opens with the Impulse Tracker signature, so the first four bytes alone cannot be the
  // reason for refusing it.
  WriteFileBytes(dir / "corrupt.it", "IMPM" + std::string(300, '\x7f'));
  WriteFileBytes(dir / "empty.it", "");
  for (const char* name : {"missing.it", "corrupt.it", "empty.it"}) {
    SoundShutdown();
    Capture(dir / "capture", 60);
    SoundInitialise(0);
    testing::internal::CaptureStderr();
    ModuleHandle m = SoundLoadModule((dir / name).c_str(), true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << name << ": " << err;
    ASSERT_TRUE(SoundModuleIsStandIn(m)) << name;
    SoundStartPlaying(m);
    // 128 rows of 40 ms a position, counted on past the show's end without looping.
    const uint64_t positions = std::string(name) == "missing.it" ? 24 : 2;
    // The three extra frames carry the count over the last boundary: for 24 positions, frame 7375
    // gives row 3072, which is 24 * 128. For 2 positions, frame 617 gives row 257, position 2 and
    // row 1.
    for (uint64_t frame = 1; frame <= positions * 128 * 12 / 5 + 3; ++frame) {
      SoundEndOfFrame();
      uint64_t rows = frame * 735 / FramesPerRow;
      ASSERT_EQ(SoundPosition(), rows / 128) << name << " frame " << frame;
      ASSERT_EQ(SoundRow(), rows % 128) << name << " frame " << frame;
    }
    EXPECT_EQ(SoundPosition(), positions);
    SoundReleaseModule(m);
  }
}

TEST_F(SoundTest, TheModuleIsFoundByItsDosName) {
  std::filesystem::create_directories(dir / "DATA");
  std::vector<uint8_t> module = TinyItModule(4);
  WriteFileBytes(dir / "DATA/Coo2.IT", std::string(module.begin(), module.end()));
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  ModuleHandle m = SoundLoadModule("data\\coo2.it", true);
  // The working directory belongs to the whole process, so it is put back before any check can
  // fail.
  std::filesystem::current_path(cwd);
  EXPECT_FALSE(SoundModuleIsStandIn(m));
  EXPECT_EQ(SoundModuleOrders(m), 4);
  SoundReleaseModule(m);
}

TEST_F(SoundTest, WavDeviceWritesTheMusicInRealTime) {
  std::string file = dir / "music.wav";
  Host("monitor=headless audio=wav:" + file);
  SoundInitialise(0);
  SoundAutodetect();
  ASSERT_EQ(CurrentSoundSettings().Device, SoundDevice::Wav);
  ModuleHandle m = Load(TinyItModule(3));
  SoundStartPlaying(m);
  EXPECT_TRUE(WaitFor([] { return SoundRow() >= 3; }));
  SoundStopOutput();
  SoundReleaseModule(m);
  SoundShutdown();
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
  std::string wav = ReadFileBytes(file);
  // Row 3 begins after three full rows of samples, so at least that much was written. Real time
  // fixes no exact length, hence a lower bound here and consistency checks below.
  ASSERT_GT(wav.size(), 44u + 3 * FramesPerRow * 4);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_EQ((wav.size() - 44) % 4, 0u);
}

TEST_F(SoundTest, SdlOutputPlaysTheModuleFromItsCallback) {
  // SDL2's dummy driver calls back in real time and plays to nobody: the callback path, its
  // latency accounting and the stop are exercised without a sound card.
  Host("monitor=headless audio=sdl");
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  // Without this the dummy driver counts as no device and detection falls back to silence, as
  // NoSoundDeviceMeansSilenceWithOneLine expects.
  SoundAcceptDummyDriver(true);
  SoundInitialise(0);
  SoundAutodetect();
  ASSERT_EQ(CurrentSoundSettings().Device, SoundDevice::Sdl);
  ModuleHandle m = Load(TinyItModule(3));
  SoundStartPlaying(m);
  SoundGotoPosition(1);
  EXPECT_TRUE(WaitFor([] { return SoundRow() >= 3; }));
  EXPECT_EQ(SoundPosition(), 1);
  SoundStopOutput();
  uint64_t mixed = SoundFramesMixed();
  uint16_t row = SoundRow();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The mixed count shows that no more samples are produced after the stop; the row shows that the
  // heard position stands still too.
  EXPECT_EQ(SoundFramesMixed(), mixed);
  EXPECT_EQ(SoundRow(), row);
  SoundReleaseModule(m);
}

TEST_F(SoundTest, ACaptureFileThatCannotBeCreatedWarnsOnceAndTimeStillRuns) {
  // A plain file where a folder is needed makes creation fail whatever rights the user running the
  // tests has.
  WriteFileBytes(dir / "plain", "a file, not a folder");
  Capture(dir / "plain/capture", 60);
  SoundInitialise(0);
  ModuleHandle m = Load(TinyItModule(3));
  testing::internal::CaptureStderr();
  SoundStartPlaying(m);
  for (int frame = 0; frame < 120; ++frame) SoundEndOfFrame();
  SoundFinishCapture();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1) << err;
  // 120 frames are exactly 50 rows, the same as with a working capture file.
  EXPECT_EQ(SoundRow(), 120 * 735 / FramesPerRow);
  SoundReleaseModule(m);
}
