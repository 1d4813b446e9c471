// tests/sound/setup_screen_test.cpp: the setup screen driven by lines on a pipe and by keys on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/pc/output.h"
#include "platform/sound/setup_screen.h"
#include "tests/support/support.h"

namespace {
const std::vector<std::string> Devices = {"Card A", "Card B"};

SoundSettings Detected() {
  SoundSettings s;
  s.Device = SoundDevice::Sdl;
  return s;
}

// Runs the screen with `input` on a pipe as its standard input.
SoundSettings RunWithLines(const std::string& input, std::string* err = nullptr) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
  close(fds[1]);
  testing::internal::CaptureStderr();
  SoundSettings s = RunSetupScreen(Detected(), Devices, fds[0]);
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  close(fds[0]);
  return s;
}
}  // namespace

TEST(SetupScreenLines, EachLineIsOneChoice) {
  SoundSettings s = RunWithLines("device 3\nrate 22050\nmono\nbits 8\ninterpolation spline\n\nrate 11025\n");
  EXPECT_EQ(s.Device, SoundDevice::Sdl);
  EXPECT_EQ(s.SdlName, "Card B");  // 1 is the default output, then the SDL devices
  EXPECT_EQ(s.Rate, 22050u);
  EXPECT_FALSE(s.Stereo);
  EXPECT_FALSE(s.SixteenBits);
  EXPECT_EQ(s.Interpolation, 2);  // the empty line accepted before the last line
}

TEST(SetupScreenLines, DevicesByNameAndTheEndOfInput) {
  struct Case {
    const char* input;
    SoundDevice device;
    const char* file;
  } cases[] = {
      {"device silence", SoundDevice::Silence, ""},
      {"device 4\n", SoundDevice::Silence, ""},
      {"device wav /tmp/Out.wav\n", SoundDevice::Wav, "/tmp/Out.wav"},
      {"device 5\n", SoundDevice::Wav, "corvid.wav"},
      {"file a.wav\ndevice wav", SoundDevice::Wav, "a.wav"},
      {"", SoundDevice::Sdl, ""},
  };
  for (const Case& c : cases) {
    SoundSettings s = RunWithLines(c.input);
    EXPECT_EQ(s.Device, c.device) << c.input;
    EXPECT_EQ(s.WavFile, c.file) << c.input;
  }
}

TEST(SetupScreenLines, EscapeKeepsTheDetectedChoiceAndBadLinesAreReported) {
  std::string err;
  SoundSettings s = RunWithLines("rate 8000\nrate 1\nbits 12\nvolume 11\ndevice 9\nescape\nmono\n", &err);
  EXPECT_EQ(s.Rate, 44100u);
  EXPECT_TRUE(s.Stereo);
  EXPECT_EQ(s.Device, SoundDevice::Sdl);
  // The menu line, then one line for each of the four bad choices.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5) << err;
}

namespace {
// Types `keys` into a pseudo-terminal once the screen has put it in raw mode, and returns what
// the screen chose and the terminal's modes before and after.
struct PtyRun {
  SoundSettings Chosen;
  termios Before{}, After{};
  std::string Screen;
};

PtyRun RunOnTerminal(const std::vector<std::string>& keys) {
  PtyRun run;
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  tcgetattr(slave, &run.Before);
  std::thread typist([&] {
    termios t;
    for (int i = 0; i < 5000; ++i) {
      tcgetattr(slave, &t);
      if (!(t.c_lflag & ICANON)) break;
      usleep(1000);
    }
    for (const std::string& k : keys) {
      (void)!write(master, k.data(), k.size());  // a key sequence arrives in one piece
      usleep(5000);
    }
  });
  SetOutputCapture(&run.Screen);
  run.Chosen = RunSetupScreen(Detected(), Devices, slave);
  SetOutputCapture(nullptr);
  typist.join();
  tcgetattr(slave, &run.After);
  close(slave);
  close(master);
  return run;
}

const std::string Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D";
}  // namespace

TEST(SetupScreenTerminal, ArrowKeysChangeTheLinesAndEnterAccepts) {
  PtyRun run = RunOnTerminal({Left, Down, Right, Down, Right, Down, Down, Left, "\r"});
  EXPECT_EQ(run.Chosen.Device, SoundDevice::Wav);  // left of the first device wraps to the last
  EXPECT_EQ(run.Chosen.Rate, 48000u);
  EXPECT_FALSE(run.Chosen.Stereo);
  EXPECT_TRUE(run.Chosen.SixteenBits);
  EXPECT_EQ(run.Chosen.Interpolation, 0);
  EXPECT_NE(run.Screen.find("Mixing rate"), std::string::npos);
  EXPECT_EQ(run.After.c_lflag, run.Before.c_lflag);
  EXPECT_EQ(run.After.c_iflag, run.Before.c_iflag);
}

TEST(SetupScreenTerminal, EscapeKeepsTheDetectedDevice) {
  PtyRun run = RunOnTerminal({Down, Right, Up, Right, "\x1b"});
  EXPECT_EQ(run.Chosen.Device, SoundDevice::Sdl);
  EXPECT_EQ(run.Chosen.SdlName, "");
  EXPECT_EQ(run.Chosen.Rate, 44100u);
  EXPECT_EQ(run.After.c_lflag, run.Before.c_lflag);
}
