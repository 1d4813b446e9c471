// tests/faults/faults_test.cpp: what the show does with missing or damaged files, no devices and odd input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/show/run_show.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {
// A copy of the data set in a temporary folder, to be damaged by a test.
class DataCopy {
 public:
  DataCopy() { fs::copy(CORVID_DATA_DIR, dir_ / "data", fs::copy_options::recursive); }
  std::string Path(const std::string& name) const { return dir_ / ("data/" + name); }
  void Remove(const std::string& name) const { fs::remove(Path(name)); }
  void Truncate(const std::string& name, uintmax_t size) const { fs::resize_file(Path(name), size); }
  void Write(const std::string& name, const std::string& bytes) const { WriteFileBytes(Path(name), bytes); }
  const std::string& Root() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// The whole show in virtual time, quickly.
ShowRun Whole(const DataCopy& data) { return RunShow({}, "fps=10 noframes", nullptr, data.Root()); }
}  // namespace

TEST(Faults, DamagedFilesAreHandledByTheirLoaders) {
  // What the show does with each damage: play to the end (0), a fatal message (1), or the
  // run-time error of a failed read (2). Nothing crashes, and no half-written file remains.
  struct Case {
    const char* what;
    void (*damage)(const DataCopy&);
    int exitCode;
    const char* lastLine;  // for the fatal messages
  };
  const Case cases[] = {
      {"missing converted picture", [](const DataCopy& d) { d.Remove("kule.tga"); }, 1, "Scaler NOT implemented yet"},
      {"missing 8-bit credit", [](const DataCopy& d) { d.Remove("credit2.tga"); }, 0, nullptr},
      {"missing mask", [](const DataCopy& d) { d.Remove("mask.tga"); }, 0, nullptr},
      {"a folder in place of a picture",
       [](const DataCopy& d) {
         d.Remove("credit1.tga");
         fs::create_directory(d.Path("credit1.tga"));
       },
       0, nullptr},
      {"truncated picture", [](const DataCopy& d) { d.Truncate("tryne.tga", 5000); }, 0, nullptr},
      {"picture cut inside its header", [](const DataCopy& d) { d.Truncate("final.tga", 10); }, 1,
       "Scaler NOT implemented yet"},
      // A depth of 156 bits has no converter.
      {"random bytes as a picture", [](const DataCopy& d) { d.Write("god.tga", std::string(3000, '\x9C')); }, 1,
       "Scaler NOT implemented yet"},
      {"missing palette", [](const DataCopy& d) { d.Remove("3dpal.pal"); }, 0, nullptr},
      {"truncated palette", [](const DataCopy& d) { d.Truncate("gol.pal", 700); }, 1, "PPImage: Bad 768-Pal [data\\gol.pal]"},
      {"missing 3DS scene", [](const DataCopy& d) { d.Remove("trapa.3ds"); }, 0, nullptr},
      {"truncated 3DS scene", [](const DataCopy& d) { d.Truncate("baller.3ds", 3000); }, 0, nullptr},
      {"missing track file", [](const DataCopy& d) { d.Remove("trapa.vuc"); }, 2, nullptr},
      {"truncated track file", [](const DataCopy& d) { d.Truncate("baller.vuc", 1000); }, 2, nullptr},
      {"missing module", [](const DataCopy& d) { d.Remove("coo2.it"); }, 0, nullptr},
      {"corrupt module", [](const DataCopy& d) { d.Write("coo2.it", "IMPM" + std::string(500, '\xFF')); }, 0, nullptr},
  };
  for (const Case& c : cases) {
    DataCopy data;
    c.damage(data);
    ShowRun run = Whole(data);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.what << "\n" << run.Output << run.Errors;
    EXPECT_FALSE(run.HalfWritten) << c.what;
    if (c.lastLine) {
      EXPECT_EQ(LastLine(run.Output), c.lastLine) << c.what;
    }
    if (c.exitCode == 0 && !run.Trace.empty()) {
      EXPECT_EQ(run.Trace.back().Scene, 14) << c.what << ": the show plays to its end";
    }
    if (c.exitCode == 2) {
      EXPECT_EQ(Lines(run.Errors), 1) << c.what << ": one line\n" << run.Errors;
    }
  }
}

TEST(Faults, WithoutModuleTheStandInClockStillEndsTheShow) {
  DataCopy data;
  data.Remove("coo2.it");
  ShowRun run = Whole(data);
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_EQ(Lines(run.Errors), 1) << run.Errors;
  EXPECT_EQ(run.Trace.back().Loop, 3);
}

TEST(Faults, RealTimeWithoutSoundDeviceOrDisplay) {
  ScopedEnv noDisplay("DISPLAY", nullptr);
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  // Silence keeps the music clock running; the window falls back to headless with one line.
  ShowRun run = RunShow({}, "realtime monitor=window audio=none keys=esc@tick:35");
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(run.Trace.empty());
  EXPECT_NE(run.Output.find("demo over."), std::string::npos);
}

TEST(Faults, AFloodOfKeysIsReadOneAFrame) {
  std::string keys = "keys=";
  for (int i = 0; i < 200; ++i) keys += std::string(1, char('a' + i % 26)) + "@frame:1,";
  keys += "esc@frame:30";
  ShowRun run = RunShow({}, keys + " noframes");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Trace.size(), 30u) << "the buffer keeps 16 keys, all read before the Escape";
}

TEST(Faults, LongAndOddSettings) {
  std::string corvid(5000, 'x');
  corvid += "\x01\x7f\xff%s%n$$";
  std::string host(3000, ',');
  host += " fps=99999999999 adapter=" + std::string(400, 'q') + " keys=@@@ capture= trace= \xff\xfe noframes";
  ShowRun run = RunShow({"\xff\xfe", "$$$$$$$$$$$$$$$$$$$$", std::string(300, '9')}, host + " keys=esc@frame:3",
                        corvid.c_str());
  // An unknown adapter name is a machine without a display adapter: the mode is not found.
  EXPECT_TRUE(run.ExitCode == 0 || run.ExitCode == 1) << run.ExitCode << run.Errors;
  run = RunShow({}, host.substr(0, 3000) + " keys=esc@frame:3", corvid.c_str());
  EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
}

namespace {
// A WAV stream's header and how many whole sample frames follow it (-1: not a WAV).
long long WavFramesIn(const std::string& bytes) {
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
      bytes.compare(36, 4, "data") != 0)
    return -1;
  const unsigned block = uint8_t(bytes[32]) | unsigned(uint8_t(bytes[33])) << 8;
  if (block == 0 || (bytes.size() - 44) % block != 0) return -1;
  return (long long)((bytes.size() - 44) / block);
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}
bool IsFifo(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
}  // namespace

// Outputs never replace what is not a regular file: a device node or a FIFO under the name of
// audio=wav: or trace= is written in place; a folder, a missing folder or a full device is refused
// or reported with one line that names it and says why, and the exit code is 2.
TEST(Faults, OutputsThatAreNotRegularFiles) {
  enum Kind { Device, Fifo, Folder, MissingFolder, FullDevice, TraceIntoAFolder };
  struct Case {
    const char* what;
    Kind kind;
    int exitCode;
    const char* reason;  // in the one line, after the name
  };
  const Case cases[] = {
      {"a character device made with mknod as audio=wav:", Device, 0, nullptr},
      {"a FIFO as audio=wav:", Fifo, 0, nullptr},
      {"a folder as audio=wav:", Folder, 2, " (Is a directory)"},
      {"audio=wav: into a missing folder", MissingFolder, 2, ".part (No such file or directory)"},
      {"trace= to a full device", FullDevice, 2, " (No space left on device)"},
      {"trace= naming a folder", TraceIntoAFolder, 2, " (Is a directory)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string name = dir / "out";
    std::string received;
    std::thread reader;
    std::atomic<bool> showEnded{false};
    if (c.kind == Device && mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      // CI runs the tests as root; elsewhere the case says why it is left out.
      std::printf("[ SKIPPED  ] %s: mknod is not permitted here (%s)\n", c.what, std::strerror(errno));
      continue;
    }
    if (c.kind == Fifo) {
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0) << c.what;
      // Reads until the writer has come and gone; gives up 2 s after the show ends.
      reader = std::thread([&] {
        const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
        char buffer[65536];
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
             fd >= 0 && std::chrono::steady_clock::now() < deadline;) {
          const ssize_t n = read(fd, buffer, sizeof buffer);
          if (n > 0) received.append(buffer, size_t(n));
          if (n == 0 && !received.empty()) break;
          if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (showEnded && n <= 0) deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2));
        }
        if (fd >= 0) close(fd);
      });
    }
    if (c.kind == Folder || c.kind == TraceIntoAFolder) fs::create_directory(name);
    if (c.kind == MissingFolder) name = dir / "missing/out.wav";
    if (c.kind == FullDevice) name = "/dev/full";
    const bool trace = c.kind == FullDevice || c.kind == TraceIntoAFolder;
    const ShowRun run =
        RunShow({}, std::string("realtime audio=") + (trace ? "none trace=" : "wav:") + name + " keys=esc@tick:35");
    showEnded = true;
    if (reader.joinable()) reader.join();
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.what << ": " << run.Errors;
    if (c.reason) {
      EXPECT_EQ(Lines(run.Errors), 1) << c.what << ": " << run.Errors;
      EXPECT_NE(run.Errors.find(name + c.reason), std::string::npos) << c.what << ": " << run.Errors;
    } else {
      EXPECT_EQ(run.Errors, "") << c.what;
    }
    if (c.kind == Device) {
      EXPECT_TRUE(IsCharacterDevice(name)) << c.what;
    }
    if (c.kind == Fifo) {
      EXPECT_TRUE(IsFifo(name)) << c.what;
      EXPECT_GT(WavFramesIn(received), 0) << c.what << ": " << received.size() << " bytes";
    }
    if (c.kind == Folder || c.kind == TraceIntoAFolder) {
      EXPECT_TRUE(fs::is_empty(name)) << c.what;
    }
    // Nothing beside the name: no part of it is left.
    if (c.kind != FullDevice && c.kind != MissingFolder) {
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1) << c.what;
    }
  }
}

// Words that say what they do: another video height gives the video at 1080 lines with its
// warning, capture words without capture= and a window without a display get one line each.
TEST(Faults, WordsThatDoNotDoWhatTheySayGetOneLine) {
  ScopedEnv noDisplay("DISPLAY", nullptr);
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv noDriver("SDL_VIDEODRIVER", nullptr);
  TempDir dir;
  struct Case {
    const char* what;
    std::string words;
    std::vector<std::string> lines;
  };
  const std::string typo = dir / "x";
  const bool ffmpeg = std::system("command -v ffmpeg > /dev/null 2>&1 && command -v ffprobe > /dev/null 2>&1") == 0;
  std::vector<Case> cases = {
      {"capture words without capture=", "realtime audio=none captur=" + typo + " video fps=30 keys=esc@tick:35",
       {"CORVID_HOST: unknown word ignored: 'captur=" + typo + "'",
        "CORVID_HOST: no capture=DIR, so these capture words are ignored: 'video fps=30'"}},
      {"monitor=window without a display", "realtime monitor=window audio=none keys=esc@tick:35",
       {"monitor: no display: running headless"}},
  };
  if (ffmpeg) {
    cases.push_back({"video=123", "noframes fps=30 video=123 preset=ultrafast keys=esc@frame:30 capture=" + dir / "cap",
                     {"CORVID_HOST: video must be 480, 720, 1080 or 2160, using 1080: 'video=123'",
                      "capture: wrote " + dir / "cap/show.mp4" + ", 1440 x 1080 at 30 fps, 0:01 with sound"}});
  }
  for (const Case& c : cases) {
    const ShowRun run = RunShow({}, c.words);
    EXPECT_EQ(run.ExitCode, 0) << c.what << ": " << run.Errors;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(run.Errors, expected) << c.what;
    EXPECT_FALSE(run.Trace.empty()) << c.what;
  }
  EXPECT_FALSE(fs::exists(typo));
  if (ffmpeg) {
    const std::string probe = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=height,nb_read_frames -of csv=p=0 '" + dir / "cap/show.mp4" + "'");
    EXPECT_EQ(probe, "1080,30\n");
  }
}
