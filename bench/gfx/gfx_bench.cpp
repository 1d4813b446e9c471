// bench/gfx/gfx_bench.cpp: one 320 × 200 × 32 frame through each show routine of the drivers, per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "gfx/core.h"
#include "gfx/drivers/drivers.h"
#include "gfx/drivers/vbe.h"
#include "gfx/options.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc/pc.h"

namespace {
// A headless machine (wired) with this adapter, the units started and the show's request made.
void OpenMode(const char* adapter, const char* options, uint32_t wish) {
  HostSettings h;
  h.Monitor = MonitorKind::Headless;
  h.Adapter = adapter;
  // The monitor and adapter are handed over before the machine is wired and reset, and the units
  // start on it after that.
  SetHostSettings(h);
  WireMachine();
  ResetMachine();
  // The last argument 1 overwrites an existing value: the cases share one process, so the options
  // of the case before would otherwise remain.
  setenv("CORVID", options, 1);
  CoreUnitStartup();
  VbeUnitStartup();
  DisplayDriversStartup();
  ScreenDepthWish = wish;
  ChooseDisplayMode(320, 200, 32);
}

void ShowOneFrame(benchmark::State& state, const char* adapter, const char* options, uint32_t wish) {
  OpenMode(adapter, options, wish);
  Surface frame;
  Create(frame, 320, 200, 32, 1);
  // The odd step 37 takes every 256-byte stretch through all byte values, and the shifted term
  // moves the pattern on by one every 512 bytes: byte 0 is 0, byte 512 is 1.
  for (uint32_t i = 0; i < frame.Pixels.Size; ++i) frame.Pixels.Data[i] = uint8_t(i * 37 + (i >> 9));
  for (auto _ : state) {
    ShowFrame(frame);
    benchmark::ClobberMemory();
  }
  // Read back from the display after the mode choice, so the label names the driver and depth in
  // use, not those asked for.
  state.SetLabel(Display.Current->Name + " " + std::to_string(Display.ScreenDepth));
  // 64000 is 320 × 200, so the rate is in pixels whatever the screen depth.
  state.SetItemsProcessed(int64_t(state.iterations()) * 64000);
  frame.Destroy();
}
}  // namespace

BENCHMARK_CAPTURE(ShowOneFrame, Colorcube, "vga", "", 0);
BENCHMARK_CAPTURE(ShowOneFrame, Grayscale, "vga", "Grayscale", 0);
BENCHMARK_CAPTURE(ShowOneFrame, ThresholdBw, "vga", "BW", 0);
BENCHMARK_CAPTURE(ShowOneFrame, OrderedBw, "vga", "BWDITHER", 0);
BENCHMARK_CAPTURE(ShowOneFrame, EightColour, "vga", "BW COLDITHER", 0);
BENCHMARK_CAPTURE(ShowOneFrame, LinearCopy32, "vbe2", "", 0);
BENCHMARK_CAPTURE(ShowOneFrame, Xbgr8888, "vbe2-swapped", "", 0);
BENCHMARK_CAPTURE(ShowOneFrame, Rgb888, "vbe2", "", 24);
BENCHMARK_CAPTURE(ShowOneFrame, Rgb565, "vbe2", "", 16);
BENCHMARK_CAPTURE(ShowOneFrame, Xrgb1555, "vbe2", "", 15);
BENCHMARK_CAPTURE(ShowOneFrame, BankedCopyBios32, "vbe2-nolfb", "", 0);

BENCHMARK_MAIN();
