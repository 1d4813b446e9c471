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
#include <sstream>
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

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

// The whole show in virtual time, quickly; a show still running after two minutes is stopped
// (and counts as killed).
ShowRun Whole(const DataCopy& data) {
  ShowProcess show;
  StartShow(show, {}, "fps=10 noframes", nullptr, data.Root());
  return FinishShow(show, 120);
}
}  // namespace

TEST(Faults, DamagedFilesAreHandledByTheirLoaders) {
  // What the show does with each damage: play to the end (0), a fatal message (1), or the
  // run-time error of a failed read (2), within the deadline (a FIFO is not waited on). A file
  // that cannot be read or gives no picture has one line naming it, why, and where the data set
  // was looked for. Nothing crashes, and no half-written file remains.
  struct Case {
    const char* what;
    void (*damage)(const DataCopy&);
    int exitCode;
    const char* lastLine;  // for the fatal messages
    const char* dataLine;  // the line about the file, after "[Data]: data/"; null: none
  };
  constexpr uintmax_t GB = uintmax_t(1) << 30;
  const Case cases[] = {
      {"missing converted picture", [](const DataCopy& d) { d.Remove("kule.tga"); }, 1,
       "Scaler NOT implemented yet", "kule.tga: no such file"},
      {"empty converted picture", [](const DataCopy& d) { d.Truncate("kule.tga", 0); }, 1,
       "Scaler NOT implemented yet", "kule.tga: the file is empty"},
      {"missing 8-bit credit", [](const DataCopy& d) { d.Remove("credit2.tga"); }, 0, nullptr,
       "credit2.tga: no such file"},
      {"missing mask", [](const DataCopy& d) { d.Remove("mask.tga"); }, 0, nullptr, "mask.tga: no such file"},
      {"a folder in place of a picture",
       [](const DataCopy& d) {
         d.Remove("credit1.tga");
         fs::create_directory(d.Path("credit1.tga"));
       },
       0, nullptr, "credit1.tga: a folder, not a file"},
      {"a FIFO in place of a picture",
       [](const DataCopy& d) {
         d.Remove("bak1.tga");
         ASSERT_EQ(mkfifo(d.Path("bak1.tga").c_str(), 0600), 0);
       },
       1, "Scaler NOT implemented yet", "bak1.tga: a FIFO, not a regular file"},
      {"a 3 GB sparse picture", [](const DataCopy& d) { d.Truncate("bak1.tga", 3 * GB); }, 1,
       "Scaler NOT implemented yet",
       "bak1.tga: 3221225472 bytes, more than the 33554432 that a picture may have"},
      {"a picture size that cannot be allocated",
       [](const DataCopy& d) {
         std::string bytes = ReadFileBytes(d.Path("bak1.tga"));
         bytes.replace(12, 4, "\xFF\xFF\xFF\xFF");  // 65535 x 65535
         d.Write("bak1.tga", bytes);
       },
       2, nullptr, "bak1.tga: PPImage: picture too large for memory"},
      {"truncated picture", [](const DataCopy& d) { d.Truncate("tryne.tga", 5000); }, 0, nullptr,
       "tryne.tga: LoadTGA: the picture data ends early, the rest reads as 0"},
      {"picture cut inside its header", [](const DataCopy& d) { d.Truncate("final.tga", 10); }, 1,
       "Scaler NOT implemented yet", "final.tga: LoadTGA: the file is shorter than its header"},
      // A depth of 156 bits has no converter.
      {"random bytes as a picture", [](const DataCopy& d) { d.Write("god.tga", std::string(3000, '\x9C')); },
       1, "Scaler NOT implemented yet", "god.tga: LoadTGA: Image type not supported"},
      {"missing palette", [](const DataCopy& d) { d.Remove("3dpal.pal"); }, 0, nullptr,
       "3dpal.pal: no such file"},
      {"truncated palette", [](const DataCopy& d) { d.Truncate("gol.pal", 700); }, 1,
       "PPImage: Bad 768-Pal [data\\gol.pal]", nullptr},
      {"missing 3DS scene", [](const DataCopy& d) { d.Remove("trapa.3ds"); }, 0, nullptr,
       "trapa.3ds: no such file"},
      {"truncated 3DS scene", [](const DataCopy& d) { d.Truncate("baller.3ds", 3000); }, 0, nullptr, nullptr},
      {"missing track file", [](const DataCopy& d) { d.Remove("trapa.vuc"); }, 2, nullptr,
       "trapa.vuc: no such file"},
      {"truncated track file", [](const DataCopy& d) { d.Truncate("baller.vuc", 1000); }, 2, nullptr,
       nullptr},
      {"missing module", [](const DataCopy& d) { d.Remove("coo2.it"); }, 0, nullptr, "coo2.it: no such file"},
      {"a 3 GB sparse module", [](const DataCopy& d) { d.Truncate("coo2.it", 3 * GB); }, 0, nullptr,
       "coo2.it: 3221225472 bytes, more than the 67108864 that a module may have"},
      {"corrupt module", [](const DataCopy& d) { d.Write("coo2.it", "IMPM" + std::string(500, '\xFF')); }, 0,
       nullptr, nullptr},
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
    const std::vector<std::string> dataLines = LinesStartingWith(run.Errors, "[Data]: ");
    if (c.dataLine) {
      ASSERT_EQ(dataLines.size(), 1u) << c.what << "\n" << run.Errors;
      EXPECT_EQ(dataLines[0].rfind(std::string("[Data]: data/") + c.dataLine +
                                       "; the data set is looked for in ./data (used), ",
                                   0),
                0u)
          << c.what << "\n"
          << dataLines[0];
    } else {
      EXPECT_TRUE(dataLines.empty()) << c.what << "\n" << run.Errors;
    }
    if (c.exitCode == 2) {
      EXPECT_EQ(Lines(run.Errors), c.dataLine ? 2 : 1)
          << c.what << ": the file's line and the run-time error\n"
          << run.Errors;
      EXPECT_EQ(LastLine(run.Errors).rfind("Runtime error: ", 0), 0u) << c.what;
    }
  }
}

TEST(Faults, WithoutModuleTheStandInClockStillEndsTheShow) {
  DataCopy data;
  data.Remove("coo2.it");
  ShowRun run = Whole(data);
  ASSERT_EQ(run.ExitCode, 0);
  // The file's line, then the sound system's about its stand-in clock.
  EXPECT_EQ(Lines(run.Errors), 2) << run.Errors;
  EXPECT_EQ(LastLine(run.Errors).rfind("[Sound]: ", 0), 0u) << run.Errors;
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

TEST(Faults, CommandLineAndWordMistakesGetOneLineEach) {
  // Each mistake: one line on standard error, and the show plays with the defaults (here ended
  // by a scripted Escape at its first frame). The correct forms get no line.
  const std::string depth = " is not a depth (8, 15, 16, 24 or 32) or setup: plays at 32";
  const std::string start =
      " is not in the start table (0 to 21, or 99 for the closing): the music plays from its start";
  const std::string keyForm =
      "bad key entry, the form is KEY@frame:N or KEY@tick:N (KEY: one character, or esc, enter, space, tab, "
      "backspace in small letters): 'ESC@frame:60'";
  struct Case {
    std::vector<std::string> parameters;
    const char* corvid;
    const char* keys;
    std::string line;  // empty: none
  };
  const Case cases[] = {
      {{"7"}, nullptr, "", "corvid-demo: '7'" + depth},
      {{"0"}, nullptr, "", "corvid-demo: '0'" + depth},
      {{"-1"}, nullptr, "", "corvid-demo: '-1'" + depth},
      {{"99999"}, nullptr, "", "corvid-demo: '99999'" + depth},
      {{"abc"}, nullptr, "", "corvid-demo: 'abc'" + depth},
      {{"help"}, nullptr, "", "corvid-demo: 'help'" + depth},
      {{"32", "x", "24"}, nullptr, "", "corvid-demo: start position '24'" + start},
      {{"32", "x", "50"}, nullptr, "", "corvid-demo: start position '50'" + start},
      {{"32", "x", "98"}, nullptr, "", "corvid-demo: start position '98'" + start},
      {{"32", "x", "100"}, nullptr, "", "corvid-demo: start position '100'" + start},
      {{"32", "x", "-1"}, nullptr, "", "corvid-demo: start position '-1'" + start},
      {{"32", "x", "abc"}, nullptr, "", "corvid-demo: start position 'abc'" + start},
      {{"32", "x", "13", "y"},
       nullptr,
       "",
       "corvid-demo: 4 parameters: a start position is read only when there are exactly three (corvid-demo "
       "32 x 13), "
       "so the show starts at the beginning"},
      {{"32", "13"},
       nullptr,
       "",
       "corvid-demo: '13' ignored: the second parameter is only setup, a start position goes third "
       "(corvid-demo 32 x "
       "13)"},
      {{}, "Colorcub", "", "CORVID: 'Colorcub': unknown word ignored"},
      {{}, "coldithering, mybwdither", "", ""},  // the substring rule: both hold a known word
      {{}, nullptr, ",ESC@frame:60", "CORVID_HOST: " + keyForm},
      {{"32", "x", "13"}, nullptr, "", ""},
      {{"32", "x", "$10"}, nullptr, "", ""},
      {{"32", "x", "99"}, nullptr, "", ""},
      {{"16"}, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& p : c.parameters) name += p + " ";
    ShowRun run = RunShow(c.parameters, std::string("noframes keys=esc@frame:1") + c.keys, c.corvid);
    EXPECT_EQ(run.ExitCode, 0) << name << run.Errors;
    EXPECT_EQ(run.Errors, c.line.empty() ? "" : c.line + "\n") << name << c.corvid;
    EXPECT_FALSE(run.Trace.empty()) << name << ": the show plays";
  }
}

TEST(Faults, HelpAndVersionEndBeforeTheShow) {
  const struct {
    std::vector<std::string> parameters;
    std::string firstLine;
  } cases[] = {
      {{"--help"}, "Usage: corvid-demo [DEPTH|setup] [setup] [START]"},
      {{"-h"}, "Usage: corvid-demo [DEPTH|setup] [setup] [START]"},
      {{"16", "setup", "--help"}, "Usage: corvid-demo [DEPTH|setup] [setup] [START]"},
      {{"--version"}, "corvid-demo " CORVID_VERSION},
  };
  for (const auto& c : cases) {
    ShowRun run = RunShow(c.parameters, "noframes");
    EXPECT_EQ(run.ExitCode, 0) << c.firstLine;
    EXPECT_EQ(run.Output.substr(0, run.Output.find('\n')), c.firstLine);
    EXPECT_TRUE(run.Trace.empty()) << c.firstLine << ": no show";
    EXPECT_EQ(run.Errors, "");
  }
}
