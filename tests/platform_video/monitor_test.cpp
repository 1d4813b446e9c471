// tests/platform_video/monitor_test.cpp: the monitor: PNG files, capture frames, screenshots, the window and its fallback.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/pc/adapter.h"
#include "platform/host.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_internal.h"
#include "platform/pc/pc.h"
#include "platform/sound/sound_heard.h"
#include "tests/platform_video/video_support.h"
#include "tests/support/support.h"

// Tests the monitor from the PNG writer up to the window and the video capture. Most of the
// display tests play a tiny show through the emulated BIOS and video memory, call
// MonitorEndOfFrame for each picture, and then read back the files that came out. Host settings
// are global, so a test sets them, resets the machine, and puts the defaults back at the end.
// Capture output is complete once FinishCapture has run.
TEST(Png, WrittenPicturesReadBackAndRepeatByteForByte) {
  TempDir dir;
  DecodedPicture p;
  p.Width = 3;
  p.Height = 2;
  p.Rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 128, 128, 128};
  ASSERT_TRUE(WritePng((dir / "a.png").c_str(), p));
  ASSERT_TRUE(WritePng((dir / "b.png").c_str(), p));
  EXPECT_EQ(ReadFileBytes(dir / "a.png"), ReadFileBytes(dir / "b.png"));
  DecodedPicture back = ReadPng(dir / "a.png");
  EXPECT_EQ(back.Width, 3);
  EXPECT_EQ(back.Height, 2);
  EXPECT_EQ(back.Rgb, p.Rgb);
}

TEST(Png, BadPicturesAndPathsFail) {
  TempDir dir;
  DecodedPicture empty;
  EXPECT_FALSE(WritePng((dir / "e.png").c_str(), empty));
  DecodedPicture shortBuffer;
  shortBuffer.Width = 4;
  shortBuffer.Height = 4;
  // A picture of 4 × 4 needs 48 bytes of RGB; with 10 the writer has to refuse instead of reading
  // past the buffer.
  shortBuffer.Rgb.resize(10);
  EXPECT_FALSE(WritePng((dir / "s.png").c_str(), shortBuffer));
  DecodedPicture one;
  one.Width = one.Height = 1;
  one.Rgb = {1, 2, 3};
  // The picture itself is valid here, so the failure can only come from the directory that does
  // not exist.
  EXPECT_FALSE(WritePng((dir / "missing/x.png").c_str(), one));
}

namespace {
uint8_t* Vga() { return ConventionalMemory() + VgaWindowAddress; }

// The settings go in before ResetMachine, so that the machine starts up with the monitor, capture
// directory and adapter asked for.
void UseMonitor(MonitorKind kind, const std::string& captureDir, const char* adapter = "vbe2",
                HostSettings h = HostSettings{}) {
  h.Monitor = kind;
  h.CaptureDir = captureDir;
  h.Adapter = adapter;
  SetHostSettings(h);
  ResetMachine();
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives names in no fixed order; sorting lets the tests compare whole
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

// A short show: two frames of mode 13h, then one of the 32-bit linear VBE mode.
void RecordShortShow(const std::string& captureDir, const HostSettings& settings = HostSettings{}) {
  UseMonitor(MonitorKind::Headless, captureDir, "vbe2", settings);
  Int10(0x0013);
  // DAC components run from 0 to 63 and are widened to 8 bits: 63 becomes 255 and 10 becomes 40,
  // so colour 1 is FF2800h in the captured picture.
  SetDacEntry(1, 63, 10, 0);
  // Pixels 0, 7, 14 and so on take colour 1, and pixel 1 stays black. The second frame lights
  // pixel 1, which lets a test tell the two frames apart.
  for (int i = 0; i < 64000; i += 7) Vga()[i] = 1;
  MonitorEndOfFrame();
  Vga()[1] = 1;
  MonitorEndOfFrame();
  RealModeRegisters r{};
  r.EAX = 0x4F02;
  // Bit 14 asks for the linear frame buffer, so the picture can be written straight to video RAM
  // without bank switching.
  r.EBX = VbeMode320x200x32 | 0x4000;
  SimulateRealModeInt(0x10, r);
  uint8_t* lfb = AdapterVideoRam();
  for (int i = 0; i < 320 * 200 * 4; ++i) lfb[i] = uint8_t(i * 13 / 7);
  MonitorEndOfFrame();
  SetHostSettings(HostSettings{});
}

HostSettings WithVideo() {
  HostSettings h;
  h.CaptureVideo = true;
  h.VideoHeight = 480;
  h.VideoPreset = "ultrafast";
  h.Fps = 30;
  return h;
}
bool HaveFfmpeg() { return std::system("command -v ffmpeg > /dev/null 2>&1") == 0; }
}  // namespace

TEST(Capture, FramesAreNumberedPngsOfTheDisplayAtItsOwnSize) {
  TempDir dir;
  RecordShortShow(dir / "cap");
  EXPECT_EQ(FilesIn(dir / "cap/frames"), (std::vector<std::string>{"000001.png", "000002.png", "000003.png"}));
  DecodedPicture first = ReadPng(dir / "cap/frames/000001.png");
  DecodedPicture second = ReadPng(dir / "cap/frames/000002.png");
  ASSERT_EQ(first.Width, 320);
  ASSERT_EQ(first.Height, 200);
  EXPECT_EQ(PixelAt(first, 0, 0), 0xFF2800u);
  EXPECT_EQ(PixelAt(first, 1, 0), 0u);
  EXPECT_EQ(PixelAt(second, 1, 0), 0xFF2800u);
  DecodedPicture third = ReadPng(dir / "cap/frames/000003.png");
  // Nothing is drawn after the third frame, so decoding the display now still gives the picture
  // that was captured.
  EXPECT_EQ(third.Rgb, DecodeDisplay().Rgb);
}


// The second capture also pipes its frames into the video: the PNG files stay the same.
TEST(Capture, TwoCapturesAreByteIdentical) {
  TempDir dir;
  RecordShortShow(dir / "one");
  RecordShortShow(dir / "two", WithVideo());
  // FinishCapture reports on stderr; the capture keeps that out of the test log.
  testing::internal::CaptureStderr();
  FinishCapture();
  testing::internal::GetCapturedStderr();
  for (const std::string& name : FilesIn(dir / "one/frames")) {
    std::string a = ReadFileBytes(dir / ("one/frames/" + name));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, ReadFileBytes(dir / ("two/frames/" + name))) << name;
  }
  // The loop above goes through the first directory alone. Comparing the lists also catches extra
  // files in the second.
  EXPECT_EQ(FilesIn(dir / "one/frames"), FilesIn(dir / "two/frames"));
}

TEST(Screenshot, NamesTakeTheFirstFreeNumber) {
  TempDir dir;
  std::filesystem::path old = std::filesystem::current_path();
  // Screenshot names are looked up in the working directory, so the test moves into the temporary
  // one and must move back before that is deleted.
  std::filesystem::current_path(dir.Path());
  EXPECT_EQ(NextScreenshotName(), "corvid-0001.png");
  WriteFileBytes(dir / "corvid-0001.png", "x");
  WriteFileBytes(dir / "corvid-0003.png", "x");
  // Number 3 is taken but 2 is not: the gap is filled, not the number after the highest.
  EXPECT_EQ(NextScreenshotName(), "corvid-0002.png");
  std::filesystem::current_path(old);
}

namespace {
void PushKey(SDL_Keycode key, uint16_t mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}
void PushText(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  SDL_PushEvent(&e);
}
// Empties the BIOS keyboard buffer through interrupt 16h. Function 01h only peeks and sets the
// zero flag when nothing waits; function 00h would wait for a key, so it is called just after a
// peek has found one. The low byte of AX is the character.
std::vector<int> KeysWaiting() {
  std::vector<int> keys;
  for (;;) {
    RealModeRegisters r{};
    r.EAX = 0x0100;
    SimulateRealModeInt(0x16, r);
    if (r.Flags & ZeroFlag) return keys;
    r.EAX = 0x0000;
    SimulateRealModeInt(0x16, r);
    keys.push_back(int(r.EAX & 0xFF));
  }
}
}  // namespace

// The window under SDL's dummy video driver, or under the one CORVID_TEST_SDL_DRIVER names (the
// Xvfb run of CTest uses x11). CORVID_TEST_GRAB names a file for a picture of the X screen.
TEST(Window, OpensAtAGraphicsModeTakesKeysAndClosesAtTextMode) {
  const char* driver = std::getenv("CORVID_TEST_SDL_DRIVER");
  ScopedEnv video("SDL_VIDEODRIVER", driver ? driver : "dummy");
  TempDir dir;
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  UseMonitor(MonitorKind::Window, "");
  testing::internal::CaptureStderr();
  Int10(0x0013);
  std::string err = testing::internal::GetCapturedStderr();
  if (!WindowIsOpen()) {
    // The skip leaves the test at once, so the working directory has to be restored here as well.
    std::filesystem::current_path(old);
    GTEST_SKIP() << "no SDL video: " << err;
  }
  // Neither driver has a refresh that the swap waits for (on Xvfb SDL2 says its renderer is
  // synchronised, is refused the swap interval, and shows each frame at once): no music is read
  // ahead for the picture.
  EXPECT_EQ(SoundPictureDelay(), HeardClock::duration::zero());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) Vga()[y * 320 + x] = uint8_t((x / 20 + y / 25) % 2 ? 40 + x / 8 : 15);
  MonitorEndOfFrame();
  if (const char* grab = std::getenv("CORVID_TEST_GRAB")) {
    std::string command = std::string("import -window root ") + grab;
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  // Events queue up in SDL and are handled at the next MonitorEndOfFrame. The letter goes in as
  // text input, while Escape and Return go in as key presses.
  PushKey(SDLK_F12);
  PushText("a");
  PushKey(SDLK_ESCAPE);
  PushKey(SDLK_RETURN);
  PushKey(SDLK_RETURN, KMOD_LALT);  // full screen, not a key for the show
  PushKey(SDLK_RETURN, KMOD_LALT);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  MonitorEndOfFrame();
  // F12 and the two Alt+Return presses leave no key behind. The last 27 is from the quit event:
  // closing the window reaches the show as Escape.
  EXPECT_EQ(KeysWaiting(), (std::vector<int>{'a', 27, 13, 27}));
  DecodedPicture shot = ReadPng(dir / "corvid-0001.png");
  EXPECT_EQ(shot.Width, 320);
  EXPECT_EQ(shot.Rgb, DecodeDisplay().Rgb);
  if (const char* keep = std::getenv("CORVID_TEST_KEEP_SHOT")) std::filesystem::copy_file(dir / "corvid-0001.png", keep);
  Int10(0x0003);
  EXPECT_FALSE(WindowIsOpen());
  std::filesystem::current_path(old);
  SetHostSettings(HostSettings{});
}

TEST(Window, FallsBackToHeadlessWhenThereIsNoDisplay) {
  ScopedEnv video("SDL_VIDEODRIVER", "no-such-driver");
  UseMonitor(MonitorKind::Window, "");
  testing::internal::CaptureStderr();
  Int10(0x0013);
  Int10(0x0003);
  Int10(0x0013);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(WindowIsOpen());
  // The second switch to graphics must neither try nor complain again: one line of message for two
  // mode sets.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  MonitorEndOfFrame();  // headless from now on
  SetHostSettings(HostSettings{});
}

// Frames of a second size (a VBE 1.2 mode of 640 × 400) are fitted to the first one's size.
TEST(Capture, TheVideoTakesEveryFrameAtTheFirstFramesSize) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  HostSettings h = WithVideo();
  h.CaptureFrames = false;
  RecordShortShow(dir / "cap", h);
  // RecordShortShow ends by restoring the defaults, so the capture settings are given again for
  // the extra frame. There is no ResetMachine, and the frame joins the same video.
  SetHostSettings([&] {
    HostSettings again = h;
    again.Monitor = MonitorKind::Headless;
    again.CaptureDir = dir / "cap";
    return again;
  }());
  RealModeRegisters r{};
  r.EAX = 0x4F02;
  r.EBX = 0x100;
  SimulateRealModeInt(0x10, r);
  // 004Fh means that the call is supported and succeeded; without the mode there would be no frame
  // of a second size.
  ASSERT_EQ(r.EAX & 0xFFFF, 0x004Fu);
  MonitorEndOfFrame();
  testing::internal::CaptureStderr();
  FinishCapture();
  std::string err = testing::internal::GetCapturedStderr();
  SetHostSettings(HostSettings{});
  // The sound system played no part here: the video is named for what it is.
  EXPECT_EQ(FilesIn(dir / "cap"), (std::vector<std::string>{"show-nosound.mp4"})) << err;
  EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=width,height,nb_read_frames "
                       "-of csv=p=0 " + dir / "cap/show-nosound.mp4"),
            "640,480,4\n");
  EXPECT_NE(err.find("show-nosound.mp4, 640 x 480 at 30 fps"), std::string::npos) << err;
}
