// tests/spine/platform_test.cpp: the CORVID_HOST parser, the DOS file names and the run-time error's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/pc/adapter_state.h"
#include "platform/pc/files.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "tests/support/support.h"

namespace {
// A parse with its warnings caught: the settings, what went to standard error and its lines.
struct Parsed {
  HostSettings Settings;
  std::string Err;
  long Lines = 0;
};
Parsed ParseCatchingWarnings(std::string_view words, HostPlace place = HostPlace::Desktop) {
  testing::internal::CaptureStderr();
  Parsed p{ParseHostSettings(words, place), testing::internal::GetCapturedStderr()};
  p.Lines = std::count(p.Err.begin(), p.Err.end(), '\n');
  return p;
}
}  // namespace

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

// Quotes hold blanks and commas in a value and are not part of it; an open quote drops the rest.
// from=: seconds with decimals or minutes and seconds; anything else (a negative time included)
// gives one line and the start. The player's keys in keys= are frame keys of their own.
TEST(HostSettings, FromTimesAndPlayerKeys) {
  struct Case {
    const char* value;
    int64_t micros;  // -1: refused with one line
  };
  const Case cases[] = {{"60", 60000000},     {"83.25", 83250000}, {"0.0000019", 1},  {"1:23", 83000000},
                        {"1:23.5", 83500000}, {"0:05", 5000000},   {"12:00", 720000000},
                        {"-5", -1},           {"1:5", -1},         {"1:60", -1},      {"1:234", -1},
                        {".5", -1},           {"5.", -1},          {"1.2.3", -1},     {"abc", -1},
                        {"", -1},             {"1:-5", -1},        {"9999999999999", -1}};
  for (const Case& c : cases) {
    Parsed p = ParseCatchingWarnings(std::string("from=") + c.value);
    EXPECT_EQ(p.Settings.FromMicros, c.micros < 0 ? 0 : c.micros) << c.value;
    EXPECT_EQ(p.Lines, c.micros < 0 ? 1 : 0) << c.value << ": " << p.Err;
  }
  Parsed keys = ParseCatchingWarnings("keys=home@frame:5,pgdn@frame:9,x@frame:10,left@frame:11,right@frame:12,pgup@frame:13");
  ASSERT_EQ(keys.Settings.Keys.size(), 6u);
  const PlayerKey expected[] = {PlayerKey::Start, PlayerKey::NextScene, PlayerKey::None,
                                PlayerKey::Back,  PlayerKey::Forward,   PlayerKey::PreviousScene};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(keys.Settings.Keys[i].Player, expected[i]) << i;
  EXPECT_EQ(keys.Settings.Keys[2].Code, 'x');
  EXPECT_EQ(keys.Lines, 0) << keys.Err;
  Parsed ticks = ParseCatchingWarnings("keys=home@tick:5,pause@frame:3");  // the player's keys count frames; no scripted pause
  EXPECT_TRUE(ticks.Settings.Keys.empty());
  EXPECT_EQ(ticks.Lines, 2) << ticks.Err;
}

TEST(HostSettings, QuotedValues) {
  struct Case {
    const char* words;
    const char* dir;
    const char* wav;
    uint32_t fps;
    int warnings;
  };
  const Case cases[] = {
      {"capture=\"my dir\"", "my dir", "", 60, 0},
      {"monitor=headless,capture='a, b',fps=30", "a, b", "", 30, 0},
      {"capture=out/\"it's here\" audio=wav:\"my sound.wav\"", "out/it's here", "my sound.wav", 60, 0},
      {"\"capture=x y\"", "x y", "", 60, 0},
      {"fps=5 capture=\"open fps=7", "", "", 5, 1},
      {"capture=\"\"", "", "", 60, 1},
  };
  for (const Case& c : cases) {
    const Parsed p = ParseCatchingWarnings(c.words);
    const HostSettings& s = p.Settings;
    EXPECT_EQ(s.CaptureDir, c.dir) << c.words;
    EXPECT_EQ(s.AudioFile, c.wav) << c.words;
    EXPECT_EQ(s.Fps, c.fps) << c.words;
    EXPECT_EQ(p.Lines, c.warnings) << c.words << ": " << p.Err;
  }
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
      {"", false, 1080, "faster", 0},
      {"video", true, 1080, "faster", 0},
      {"video=480", true, 480, "faster", 0},
      {"video=720 preset=veryslow", true, 720, "veryslow", 0},
      {"video=2160 preset=ultrafast", true, 2160, "ultrafast", 0},
      // Another height gives the video at the default height with its warning, as fps= falls back.
      {"video=1000", true, 1080, "faster", 1},
      {"video= preset=quick", true, 1080, "faster", 2},
      {"preset=-y video=1080x", true, 1080, "faster", 2},
  };
  for (const Case& c : cases) {
    const Parsed p = ParseCatchingWarnings(c.words);
    const HostSettings& s = p.Settings;
    EXPECT_EQ(s.CaptureVideo, c.video) << c.words;
    EXPECT_EQ(s.VideoHeight, c.height) << c.words;
    EXPECT_EQ(s.VideoPreset, c.preset) << c.words;
    EXPECT_EQ(p.Lines, c.warnings) << c.words << ": " << p.Err;
  }
}

TEST(HostSettings, UnknownAndOddWordsWarnAndAreIgnored) {
  const Parsed p = ParseCatchingWarnings("bogus fps=0 fps=abc keys=q@never:3 monitor=tv ,,, " + std::string(5000, 'z'));
  const HostSettings& s = p.Settings;
  EXPECT_EQ(p.Lines, 6);
  EXPECT_EQ(s.Fps, 60u);
  EXPECT_TRUE(s.Keys.empty());
  EXPECT_FALSE(s.MonitorGiven);
}

TEST(HostSettings, ControlCharactersRefuseTheirWordAndThePageRefusesNonAscii) {
  struct Case {
    std::string words;
    const char* desktop;  // the capture folder that results on the desktop ("" when refused)
    int desktopLines;     // of warnings
    int pageLines;        // the page refuses the same words and every non-ASCII one
  };
  const Case cases[] = {
      {"capture=a\n/../etc", "", 1, 1},
      {"capture=a\v/../etc fps=30", "", 1, 1},
      {std::string("capture=/a\0/b", 14), "", 1, 1},  // an embedded NUL
      {"keys=a@frame:1,b\r@frame:2 capture=/c", "/c", 1, 1},
      {"capture=/tmp/x\x7F", "", 1, 1},
      {"x\xC2\xA0" "capture=/etc", "", 1, 1},         // a no-break space in UTF-8: one unknown word
      {"x\xC4\xA0" "capture=/etc", "", 1, 1},         // U+0120, whose low byte is a blank
      {"capture=/tmp/caf\xC3\xA9", "/tmp/caf\xC3\xA9", 0, 1},  // a UTF-8 folder on the desktop
      {"fps=\xEF\xBC\x95 capture=/tmp/x", "/tmp/x", 1, 1},
  };
  for (const Case& c : cases) {
    for (HostPlace place : {HostPlace::Desktop, HostPlace::Page}) {
      const bool page = place == HostPlace::Page;
      const Parsed p = ParseCatchingWarnings(c.words, place);
      const HostSettings& s = p.Settings;
      if (!page) EXPECT_EQ(s.CaptureDir, c.desktop) << c.words;
      else EXPECT_TRUE(s.CaptureDir.empty() || s.CaptureDir == "/capture") << c.words;
      EXPECT_EQ(p.Lines, page ? c.pageLines : c.desktopLines)
          << (page ? "page: " : "desktop: ") << c.words << ": " << p.Err;
      EXPECT_TRUE(std::all_of(p.Err.begin(), p.Err.end(), [](char ch) { return ch == '\n' || (ch >= 32 && ch < 127); }))
          << p.Err;
    }
  }
}

TEST(HostSettings, TheFirstSixteenWarningsAndACountOfTheRest) {
  std::string words;
  for (int i = 0; i < 16000; ++i) words += "w" + std::to_string(i) + " ";
  const Parsed p = ParseCatchingWarnings(words + "fps=5");
  EXPECT_EQ(p.Lines, 17);
  EXPECT_NE(p.Err.find("15984 more warnings not shown"), std::string::npos) << p.Err;
}

// Every warning about a word is one line of at most 255 characters, its reason first, however
// long the word is or how many of its bytes are written as \xNN; one that fits stays whole.
TEST(HostSettings, WarningsAreOneLineOfAtMost255Characters) {
  const std::string fits(255 - std::string("CORVID_HOST: unknown word ignored: ''").size(), 'f');
  struct Case {
    const char* what;
    std::function<void()> warn;
    const char* reason;
    bool cut;
  };
  const Case cases[] = {
      {"a long unknown word", [] { ParseHostSettings(std::string(100000, 'A')); }, "unknown word ignored", true},
      {"a word that just fits", [&] { ParseHostSettings(fits); }, "unknown word ignored", false},
      {"one more than fits", [&] { ParseHostSettings(fits + "g"); }, "unknown word ignored", true},
      {"a long key entry", [] { ParseHostSettings("keys=" + std::string(100000, 'k')); }, "bad key entry", true},
      {"an unclosed quote", [] { ParseHostSettings("'" + std::string(100000, 'q')); }, "unclosed quote", true},
      {"control characters", [] { ParseHostSettings("capture=" + std::string(100000, '\x01')); },
       "a word with a control character refused", true},
      {"bytes outside ASCII in the page", [] { ParseHostSettings(std::string(30000, '\xC3'), HostPlace::Page); },
       "outside ASCII refused", true},
      {"the adapter's", [] { ResetAdapter(std::string(100000, 'A').c_str()); }, "unknown adapter, using vbe2", true},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    c.warn();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err.substr(0, 400);
    const std::string line = err.substr(0, err.size() - 1);
    EXPECT_LE(line.size(), 255u) << c.what;
    EXPECT_GE(line.size(), 252u) << c.what << ": cut too early: " << line;  // an \xNN may not fit the rest
    EXPECT_NE(line.find(c.reason), std::string::npos) << c.what << ": " << line.substr(0, 100);
    EXPECT_EQ(line.size() >= 4 && line.compare(line.size() - 4, 4, "...'") == 0, c.cut) << c.what << ": " << line;
  }
}

TEST(HostSettings, ThePageNamesFixedFilesAndWritesNoVideo) {
  struct Case {
    const char* words;
    const char* capture;
    const char* trace;
    const char* audio;
    int lines;
  };
  const Case cases[] = {
      {"capture,fps=5", "/capture", "", "", 0},
      {"capture=../../etc trace=/data/coo2.it audio=wav:/etc/x", "/capture", "/trace.txt", "/audio.wav", 0},
      {"capture=/tmp/x,video", "/capture", "", "", 1},
      {"capture=a\n/../etc trace=a\x0B/../data/coo2.it", "", "", "", 2},
  };
  for (const Case& c : cases) {
    const Parsed p = ParseCatchingWarnings(c.words, HostPlace::Page);
    const HostSettings& s = p.Settings;
    EXPECT_EQ(s.CaptureDir, c.capture) << c.words;
    EXPECT_EQ(s.TraceFile, c.trace) << c.words;
    EXPECT_EQ(s.AudioFile, c.audio) << c.words;
    EXPECT_FALSE(s.CaptureVideo) << c.words;
    EXPECT_EQ(p.Lines, c.lines) << c.words << ": " << p.Err;
  }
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
