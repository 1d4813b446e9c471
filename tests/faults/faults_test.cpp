// tests/faults/faults_test.cpp: what the show does with missing or damaged files, no devices and odd input.
#include <gtest/gtest.h>

#include <filesystem>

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
