// tests/spine/platform_test.cpp: the CORVID_HOST parser, the DOS file names and the run-time error's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/pc/files.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "tests/support/support.h"

TEST(HostSettings, WordsAndKeys) {
  HostSettings s = ParseHostSettings("monitor=headless,capture=/tmp/c fps=30 adapter=vga audio=wav:x.wav "
                                     "keys=a@tick:10,esc@tick:700 video");
  EXPECT_EQ(s.Monitor, MonitorKind::Headless);
  EXPECT_EQ(s.CaptureDir, "/tmp/c");
  EXPECT_EQ(s.Fps, 30u);
  EXPECT_EQ(s.Adapter, "vga");
  EXPECT_EQ(s.Audio, AudioKind::Wav);
  EXPECT_EQ(s.AudioFile, "x.wav");
  EXPECT_TRUE(s.CaptureVideo);
  ASSERT_EQ(s.Keys.size(), 2u);
  EXPECT_EQ(s.Keys[0].Code, 'a');
  EXPECT_TRUE(s.Keys[0].AtTick);
  EXPECT_EQ(s.Keys[0].When, 10u);
  EXPECT_EQ(s.Keys[1].Code, 27);
  EXPECT_EQ(s.Keys[1].When, 700u);
}

TEST(HostSettings, VideoSizesAndEncoderPresets) {
  struct Case {
    const char* words;
    bool video;
    uint32_t height;
    const char* preset;
    int warnings;
  };
  const Case cases[] = {
      {"", false, 1080, "medium", 0},
      {"video", true, 1080, "medium", 0},
      {"video=480", true, 480, "medium", 0},
      {"video=720 preset=veryslow", true, 720, "veryslow", 0},
      {"video=2160 preset=ultrafast", true, 2160, "ultrafast", 0},
      {"video=1000", false, 1080, "medium", 1},
      {"video= preset=quick", false, 1080, "medium", 2},
      {"preset=-y video=1080x", false, 1080, "medium", 2},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    HostSettings s = ParseHostSettings(c.words);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.CaptureVideo, c.video) << c.words;
    EXPECT_EQ(s.VideoHeight, c.height) << c.words;
    EXPECT_EQ(s.VideoPreset, c.preset) << c.words;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.warnings) << c.words << ": " << err;
  }
}

TEST(HostSettings, UnknownAndOddWordsWarnAndAreIgnored) {
  testing::internal::CaptureStderr();
  HostSettings s = ParseHostSettings("bogus fps=0 fps=abc keys=q@never:3 monitor=tv ,,, " + std::string(5000, 'z'));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 6);
  EXPECT_EQ(s.Fps, 60u);
  EXPECT_TRUE(s.Keys.empty());
  EXPECT_FALSE(s.MonitorGiven);
}

TEST(DosNames, SlashesLetterCaseAndTheNullDevice) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Data");
  WriteFileBytes(dir / "Data/Coo2.IT", "x");
  EXPECT_EQ(DosPath("NUL"), "/dev/null");
  EXPECT_EQ(DosPath("nul"), "/dev/null");
  EXPECT_EQ(DosPath(dir.Path() + "\\data\\coo2.it"), dir / "Data/Coo2.IT");
  EXPECT_EQ(DosPath(dir.Path() + "/Data/Coo2.IT"), dir / "Data/Coo2.IT");
  EXPECT_EQ(DosPath(dir.Path() + "\\data\\missing.tga"), dir / "data/missing.tga");
  std::FILE* f = OpenDosFile("NUL", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(OpenDosFile(dir.Path() + "\\data", "rb"), nullptr) << "a folder is no file";
}

TEST(RunTimeError, EndsTheOpenProgressLineFirst) {
  // The line on standard error follows a line end on standard output, not the progress dots.
  const RunResult r = RunCaptured([] {
    WriteOut("...");
    RunTimeError("disk full");
  });
  EXPECT_TRUE(r.Exited);
  EXPECT_EQ(r.Code, 2);
  EXPECT_EQ(r.Output, "...\n");
}
