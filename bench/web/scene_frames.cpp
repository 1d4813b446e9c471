// bench/web/scene_frames.cpp: each scene's frame timed by one loop that builds both for the page and for the desktop, so the two figures stand side by side.
//
// A frame is what the show benchmark times: the scene's pass body, the trail combine and the
// show through the display driver, the ticks moving on as at 70 frames a second. The page's
// clock is coarse (0.1 ms), so each scene's figure is the mean over a run of frames.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/assets.h"
#include "demo/scenes.h"
#include "demo/show.h"
#include "effects/surface_ops.h"
#include "gfx/core.h"
#include "platform/host.h"
#include "platform/pc/output.h"

namespace {
constexpr int WarmFrames = 30;
constexpr int TimedFrames = 600;

double SceneFrameMicroseconds(int number) {
  if (number <= 13 && SceneTable[number - 1].Prepare) SceneTable[number - 1].Prepare();
  if (number == 14) PrepareClosing();
  void (*pass)() = number <= 13 ? SceneTable[number - 1].Pass : PassClosing;
  using Clock = std::chrono::steady_clock;
  Clock::time_point start;
  for (int tick = 0; tick < WarmFrames + TimedFrames; ++tick) {
    if (tick == WarmFrames) start = Clock::now();
    SetSceneTicks(tick % 360);
    SetFreeTicks(tick % 360);
    SetCycleTicks(tick % 90);
    pass();
    CombineFrame(ScreenSurface, WorkSurface);
    ShowFrame(ScreenSurface);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / TimedFrames;
}
}  // namespace

// Usage: corvid-bench [FOLDER]: FOLDER holds data/ (the page has it at its root).
int main(int argc, char** argv) {
  if (argc > 1) std::filesystem::current_path(argv[1]);
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  SetHostSettings(h);
  std::string progress;  // the loading dots stay out of the figures
  SetOutputCapture(&progress);
  RunStartup();
  LoadAssets(32);
  SetOutputCapture(nullptr);
  InitBallTables();
  int heaviest = 1;
  double heaviestUs = 0;
  for (int number = 1; number <= 14; ++number) {
    const double us = SceneFrameMicroseconds(number);
    char line[64];
    std::snprintf(line, sizeof line, "scene %d: %.1f us", number, us);
    WriteLine(line);
    if (us > heaviestUs) {
      heaviestUs = us;
      heaviest = number;
    }
  }
  char line[64];
  std::snprintf(line, sizeof line, "heaviest: scene %d, %.1f us a frame", heaviest, heaviestUs);
  WriteLine(line);
  ExitProgram(0);
}
