// bench/show/show_bench.cpp: what the show costs: each scene's frame, the whole show in virtual time, loading, the data generators, peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/assets.h"
#include "demo/scenes.h"
#include "demo/show.h"
#include "effects/surface_ops.h"
#include "gfx/core.h"
#include "platform/host.h"
#include "platform/pc/output.h"

extern char** environ;

namespace {
const std::string DataParent = std::filesystem::path(CORVID_DATA_DIR).parent_path().string();

struct Child {
  double Seconds = 0;
  long PeakKiB = 0;
  int Status = -1;
};

// Runs a program with extra environment entries from a working folder; wall time and peak memory.
Child Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> envp, args;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Child c;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    struct rusage usage {};
    wait4(pid, &c.Status, 0, &usage);
    c.PeakKiB = usage.ru_maxrss;
  }
  c.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

std::string TempFolder() {
  char pattern[] = "/tmp/corvid-bench-XXXXXX";
  return mkdtemp(pattern);
}

// The show's machine in this process: headless, the assets loaded, the display open.
void SetUpShowOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  SetHostSettings(h);
  std::filesystem::current_path(DataParent);
  static std::string progress;  // the progress line stays out of the benchmark's table
  SetOutputCapture(&progress);
  RunStartup();
  LoadAssets(32);
  SetOutputCapture(nullptr);
  InitBallTables();
}

// The floor the frames are held against, as in bench_effects: one 256 000-byte memcpy (a
// 320 × 200 × 32 frame), the best mean of 20 runs of 200 copies, measured once in this process.
constexpr size_t FloorBytes = 256000;
double FloorMicroseconds() {
  static const double floor = [] {
    std::vector<uint8_t> from(FloorBytes, 1), to(FloorBytes);
    double best = 1e30;
    for (int round = 0; round < 20; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 200; ++i) {
        std::memcpy(to.data(), from.data(), FloorBytes);
        benchmark::ClobberMemory();
      }
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count() / 200);
    }
    return best;
  }();
  return floor;
}

// The floor itself, under the name bench_effects gives it.
void Floor_memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(FloorBytes, 1), to(FloorBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), FloorBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FloorBytes));
}
BENCHMARK(Floor_memcpy)->Unit(benchmark::kMicrosecond);

// One frame of a scene: its pass body and the frame end without the keyboard poll, with the
// ticks moving on as at 70 frames a second. x_floor: the frame's time over the floor's.
void BM_SceneFrame(benchmark::State& state) {
  SetUpShowOnce();
  const int number = int(state.range(0));
  if (number <= 13 && SceneTable[number - 1].Prepare) SceneTable[number - 1].Prepare();
  if (number == 14) PrepareClosing();
  void (*pass)() = number <= 13 ? SceneTable[number - 1].Pass : PassClosing;
  int32_t tick = 0;
  const double floor = FloorMicroseconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SetSceneTicks(tick % 360);
    SetFreeTicks(tick % 360);
    SetCycleTicks(tick % 90);
    ++tick;
    pass();
    CombineFrame(ScreenSurface, WorkSurface);
    ShowFrame(ScreenSurface);
    benchmark::DoNotOptimize(ScreenSurface.Pixels.Data[0]);
  }
  const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  state.counters["x_floor"] = took.count() / double(state.iterations()) / floor;
  state.SetLabel(number == 14 ? "scene 14 closing" : "scene " + std::to_string(number));
}
BENCHMARK(BM_SceneFrame)->DenseRange(1, 14)->Unit(benchmark::kMicrosecond);

// The whole show rendered in virtual time at 70 frames a second, no pictures written.
void BM_WholeShowVirtualTime(benchmark::State& state) {
  const std::string dir = TempFolder();
  Child c;
  for (auto _ : state) {
    c = Run({CORVID_DEMO_BINARY}, {"CORVID_HOST=monitor=headless fps=70 noframes capture=" + dir}, DataParent);
    state.SetIterationTime(c.Seconds);
  }
  // 1 + 22 positions of 5.12 s and the closing's 361 ticks: about 118 s of show.
  const double showSeconds = 22 * 5.12 + 361 / 70.002;
  state.counters["frames_per_s"] = showSeconds * 70 / c.Seconds;
  state.counters["share_of_play_time"] = c.Seconds / showSeconds;
  state.counters["exit"] = WIFEXITED(c.Status) ? WEXITSTATUS(c.Status) : -1;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WholeShowVirtualTime)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The replay behind from= and every seek: the show up to a moment replayed unseen in virtual
// time at 60 frames a second, then seen live (headless, the silent clock) for one frame. The same
// run from the start, one frame long, is taken off: what is left is the replay.
void BM_ReplayPerShowSecond(benchmark::State& state) {
  const int64_t seconds = state.range(0);
  const std::string live = "CORVID_HOST=monitor=headless audio=none fps=60 ";
  double replay = 0;
  for (auto _ : state) {
    const Child start = Run({CORVID_DEMO_BINARY}, {live + "keys=esc@frame:1"}, DataParent);
    const Child later = Run({CORVID_DEMO_BINARY},
                            {live + "from=" + std::to_string(seconds) + " keys=esc@frame:" + std::to_string(seconds * 60 + 1)},
                            DataParent);
    replay = later.Seconds - start.Seconds;
    state.SetIterationTime(replay);
  }
  state.counters["ms_per_show_s"] = replay * 1000 / double(seconds);
}
BENCHMARK(BM_ReplayPerShowSecond)->Arg(30)->Arg(110)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Start-up and every asset from a warm disk: "driverlist" ends the program right after loading.
void BM_StartUpAndLoading(benchmark::State& state) {
  const std::string dir = TempFolder();
  Child c;
  for (auto _ : state) {
    c = Run({CORVID_DEMO_BINARY}, {"CORVID=driverlist", "CORVID_HOST=monitor=headless noframes capture=" + dir},
            DataParent);
    state.SetIterationTime(c.Seconds);
  }
  state.counters["peak_KiB"] = double(c.PeakKiB);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartUpAndLoading)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The data generators' whole run.
void BM_DataGenerators(benchmark::State& state) {
  const std::string dir = TempFolder();
  for (auto _ : state) {
    Child pictures = Run({CORVID_DATAGEN, dir}, {}, dir);
    Child music = Run({CORVID_MUSICGEN, dir + "/coo2.it"}, {}, dir);
    state.SetIterationTime(pictures.Seconds + music.Seconds);
    state.counters["pictures_s"] = pictures.Seconds;
    state.counters["music_s"] = music.Seconds;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DataGenerators)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Peak resident memory of a headless run in real time: three seconds of the show with silence.
void BM_HeadlessPeakMemory(benchmark::State& state) {
  Child c;
  for (auto _ : state) {
    c = Run({CORVID_DEMO_BINARY}, {"CORVID_HOST=monitor=headless audio=none keys=esc@tick:210"}, DataParent);
    state.SetIterationTime(c.Seconds);
  }
  state.counters["peak_MiB"] = double(c.PeakKiB) / 1024;
}
BENCHMARK(BM_HeadlessPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
