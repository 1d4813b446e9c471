// tests/capture/ending_test.cpp: captures cut short or gone wrong: a signal, a reused folder, a full disk, a folder that cannot be written, a narrow terminal.
//
// Each run is short: 30 fps at 480 lines with the fastest preset, ended by a key, a signal or a
// full disk after at most a few seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/capture/capture_support.h"
#include "tests/show/run_show.h"
#include "tests/support/support.h"

namespace {
bool Exists(const std::string& path) { return std::filesystem::exists(path); }


// An ffmpeg that holds its last step (the sound going in) until the test lets it go: it says so
// with a file, and writes its process id. Everything else goes straight to the real one.
class HeldFfmpeg {
 public:
  HeldFfmpeg() {
    std::string real = RunCommand("command -v ffmpeg");
    while (!real.empty() && real.back() == '\n') real.pop_back();
    WriteFileBytes(tools_ / "ffmpeg", "#!/bin/sh\ncase \"$*\" in *show.video.part*.mp4.part*)\n"
                                      "  echo $$ > '" + Sync("pid") + "'\n  i=0\n"
                                      "  while [ ! -e '" + Sync("go") + "' ] && [ $i -lt 1200 ]; do\n"
                                      "    sleep 0.05; i=$((i + 1))\n  done\n  ;;\nesac\n"
                                      "exec '" + real + "' \"$@\"\n");
    std::filesystem::permissions(tools_ / "ffmpeg", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    path_ = tools_.Path() + ":" + (path ? path : "");
  }
  // A show that ended in order has waited for its ffmpeg; one that was killed leaves the held
  // step to StopHeldStep.
  ~HeldFfmpeg() { Release(); }
  const std::string& Path() const { return path_; }
  bool WaitForTheSoundStep(double seconds) const { return WaitUntil([&] { return Pid() > 0; }, seconds); }
  void Release() { WriteFileBytes(Sync("go"), ""); }
  // The show was killed while the step was held: the step, still waiting, is stopped by its id
  // rather than left to run into a folder that goes away.
  bool StopHeldStep() {
    const pid_t pid = Pid();
    if (pid <= 0 || Exists(Sync("go"))) return false;
    kill(pid, SIGKILL);
    return WaitUntil([&] { return kill(pid, 0) != 0 || ProcessIsZombie(pid); }, 10);
  }

 private:
  std::string Sync(const char* name) const { return sync_ / name; }
  pid_t Pid() const { return pid_t(std::atoi(ReadFileBytes(Sync("pid")).c_str())); }
  static bool ProcessIsZombie(pid_t pid) {
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
  }
  TempDir tools_, sync_;
  std::string path_;
};

}  // namespace

// A first signal, sent to the show's process group as a terminal sends Ctrl+C, ends the capture
// as a short show: whole frames, their sound, their video, exit code 128 + the signal. During
// the last step it lets the video be finished. A second signal ends the program at once.
TEST(CaptureEnd, ASignalEndsTheCaptureAsAShortShow) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  enum When { ThreeSecondsIn, AtFrame20, WhileTheSoundGoesIn };
  struct Case {
    const char* what;
    int signal;
    When when;
  };
  const Case cases[] = {{"SIGINT 3 s in", SIGINT, ThreeSecondsIn},
                        {"SIGINT while the sound goes in", SIGINT, WhileTheSoundGoesIn},
                        {"SIGTERM at frame 20", SIGTERM, AtFrame20},
                        {"SIGHUP while the sound goes in", SIGHUP, WhileTheSoundGoesIn}};
  for (const Case& c : cases) {
    TempDir dir;
    HeldFfmpeg ffmpeg;
    ShowProcess show;
    show.OwnGroup = true;
    {
      ScopedEnv path("PATH", ffmpeg.Path().c_str());
      // The whole show unless the signal ends it; 45 frames when it comes in the last step.
      StartShow(show, {}, std::string("fps=30 video=480 preset=ultrafast ") +
                              (c.when == WhileTheSoundGoesIn ? "keys=esc@frame:45 " : "") + "capture=" + dir.Path());
    }
    if (c.when == ThreeSecondsIn) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      ASSERT_TRUE(WaitUntil([&] { return Exists(dir / "frames/000001.png"); }, 120)) << c.what;
    }
    if (c.when == AtFrame20) {
      ASSERT_TRUE(WaitUntil([&] { return Exists(dir / "frames/000020.png"); }, 120)) << c.what;
    }
    if (c.when == WhileTheSoundGoesIn) {
      ASSERT_TRUE(ffmpeg.WaitForTheSoundStep(120)) << c.what;
    }
    ASSERT_EQ(kill(-show.Pid, 0), 0) << c.what << ": the capture ended before the signal";
    kill(-show.Pid, c.signal);
    if (c.when == WhileTheSoundGoesIn) {
      ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(show.Errors).find("stopped by") != std::string::npos; }, 30))
          << c.what;
    }
    ffmpeg.Release();
    const ShowRun run = FinishShow(show);
    EXPECT_EQ(run.Signal, 0) << c.what << ": " << run.Errors;
    EXPECT_EQ(run.ExitCode, 128 + c.signal) << c.what << ": " << run.Errors;
    const std::string name = c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    EXPECT_EQ(Count(run.Errors, "capture: stopped by " + name + " "), 1u) << c.what << ": " << run.Errors;
    EXPECT_NE(run.Errors.find("capture: wrote " + dir / "show.mp4"), std::string::npos) << c.what << ": " << run.Errors;
    EXPECT_LE(Lines(run.Errors), 2u) << c.what << ": " << run.Errors;
    ExpectAWholeShortCapture(dir.Path(), 30, c.what);
    if (c.when == WhileTheSoundGoesIn) {
      EXPECT_EQ(FilesIn(dir / "frames").size(), 45u) << c.what;
    }
  }

  // The second signal, once the first has been noticed, ends it at once.
  TempDir dir;
  HeldFfmpeg ffmpeg;
  ShowProcess show;
  show.OwnGroup = true;
  {
    ScopedEnv path("PATH", ffmpeg.Path().c_str());
    StartShow(show, {}, "fps=30 video=480 preset=ultrafast keys=esc@frame:15 capture=" + dir.Path());
  }
  ASSERT_TRUE(ffmpeg.WaitForTheSoundStep(120));
  kill(-show.Pid, SIGINT);
  ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(show.Errors).find("stopped by") != std::string::npos; }, 30));
  kill(-show.Pid, SIGINT);
  const ShowRun run = FinishShow(show, 30);
  EXPECT_TRUE(ffmpeg.StopHeldStep());
  EXPECT_EQ(run.Signal, SIGINT) << run.Errors;
}

// A capture owns the names it writes: an earlier capture's frames, video and sound never stand
// beside or inside a later one's.
TEST(CaptureEnd, AReusedFolderHoldsOnlyTheNewCapture) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  const std::string words = "fps=10 video=480 preset=ultrafast capture=" + dir.Path();
  ShowRun run = RunShow({}, words + " keys=esc@frame:40");
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  WriteFileBytes(dir / "frames/000041.png.part", "left by a capture that was killed");
  WriteFileBytes(dir / "notes.txt", "mine");

  run = RunShow({}, words + " keys=esc@frame:20");
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"audio.wav", "frames", "notes.txt", "show.mp4"}));
  std::filesystem::remove(dir / "notes.txt");
  ExpectAWholeShortCapture(dir.Path(), 10, "the second capture");
  EXPECT_EQ(FilesIn(dir / "frames").size(), 20u);

  // This capture's sound cannot be written (a folder, not empty, stands in its way): the old
  // audio.wav and show.mp4 are gone, and the video is named for what it is.
  std::filesystem::create_directories(dir / "audio.wav.part");
  WriteFileBytes(dir / "audio.wav.part/x", "");
  run = RunShow({}, words + " keys=esc@frame:10");
  EXPECT_EQ(run.ExitCode, 2) << run.Errors;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"audio.wav.part", "frames", "show-nosound.mp4"}));
  EXPECT_EQ(FilesIn(dir / "frames").size(), 10u);
  EXPECT_EQ(Probe(dir / "show-nosound.mp4", "v", "nb_read_frames")["nb_read_frames"], "10");
  EXPECT_TRUE(Probe(dir / "show-nosound.mp4", "a", "codec_name").empty());
  EXPECT_EQ(Lines(run.Errors), 2u) << run.Errors;
  EXPECT_NE(run.Errors.find("[Sound]: cannot create " + dir / "audio.wav.part"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("wrote the video without sound as " + dir / "show-nosound.mp4"), std::string::npos)
      << run.Errors;
  EXPECT_EQ(run.Errors.find("audio.wav is kept"), std::string::npos) << run.Errors;
  EXPECT_EQ(run.Errors.find("audio.wav are kept"), std::string::npos) << run.Errors;
}

// The disk fills while the sound goes in: the video, encoded whole, is kept without its sound.
TEST(CaptureEnd, AFullDiskWhileTheSoundGoesInKeepsTheVideoWithoutIt) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempDir mountPoint;
  if (mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(errno)
                 << "): this test needs root, as CI runs it, to fill a disk of its own";
  struct Unmount {
    std::string Path;
    ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
  } unmount{mountPoint.Path()};
  const std::string dir = mountPoint / "cap";
  HeldFfmpeg ffmpeg;
  ShowProcess show;
  {
    ScopedEnv path("PATH", ffmpeg.Path().c_str());
    StartShow(show, {}, "noframes fps=30 video=480 preset=ultrafast keys=esc@frame:60 capture=" + dir);
  }
  ASSERT_TRUE(ffmpeg.WaitForTheSoundStep(120));
  {
    std::FILE* filler = std::fopen((mountPoint / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(1 << 16, 0);
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
  }
  ffmpeg.Release();
  const ShowRun run = FinishShow(show);
  EXPECT_EQ(run.ExitCode, 2) << run.Errors;
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"audio.wav", "show-nosound.mp4"})) << run.Errors;
  EXPECT_EQ(Probe(dir + "/show-nosound.mp4", "v", "nb_read_frames")["nb_read_frames"], "60");
  EXPECT_EQ(Lines(run.Errors), 1u) << run.Errors;
  EXPECT_NE(run.Errors.find("capture: ffmpeg failed while putting in the sound"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("kept the video without its sound as " + dir + "/show-nosound.mp4"), std::string::npos)
      << run.Errors;
}

// A folder that cannot be written: no file at all, and no line that says one is kept.
TEST(CaptureEnd, AFolderThatCannotBeWrittenExitsWithoutClaimingAFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const ShowRun run = RunShow({}, "noframes video=480 preset=ultrafast keys=esc@frame:10 capture=/proc/nope");
  EXPECT_EQ(run.ExitCode, 2) << run.Errors;
  EXPECT_EQ(Lines(run.Errors), 2u) << run.Errors;
  EXPECT_NE(run.Errors.find("[Sound]: cannot create /proc/nope/audio.wav.part"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("so there is no /proc/nope/show.mp4"), std::string::npos) << run.Errors;
  EXPECT_EQ(run.Errors.find("kept"), std::string::npos) << run.Errors;
}

// At 40 columns every redraw stays on its row: a terminal of that width, played back from the
// typescript, wraps none of them, and the whole run takes a few rows.
TEST(CaptureEnd, TheProgressLineFitsANarrowTerminal) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
  TempDir dir;
  const std::string words =
      "monitor=headless video=480 preset=ultrafast fps=30 keys=esc@frame:150 capture=" + dir / "cap";
  const std::string dataParent = std::filesystem::path(CORVID_DATA_DIR).parent_path().string();
  int status = 0;
  const std::string typescript =
      RunCommand("cd '" + dataParent + "' && script -q -e -c \"stty cols 40 rows 24; CORVID_HOST='" + words + "' " +
                     CORVID_DEMO_BINARY + "\" /dev/null",
                 &status);
  ASSERT_EQ(status, 0) << typescript;
  ASSERT_NE(typescript.find("\rcapture "), std::string::npos) << typescript;
  size_t column = 0, rows = 1, wrappedRedraws = 0, redraws = 0;
  bool redrawing = false;  // after a carriage return, until the line ends
  for (const char ch : typescript) {
    if (ch == '\r') {
      column = 0;
      redrawing = true;
      ++redraws;
    } else if (ch == '\n') {
      column = 0;
      ++rows;
      redrawing = false;
    } else if (uint8_t(ch) >= 0x20) {
      if (column == 40) {
        column = 0;
        ++rows;
        if (redrawing) ++wrappedRedraws;
      }
      ++column;
    }
  }
  EXPECT_GT(redraws, 3u);
  EXPECT_EQ(wrappedRedraws, 0u) << typescript;
  EXPECT_LE(rows, 16u) << typescript;
}
