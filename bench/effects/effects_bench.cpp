// bench/effects/effects_bench.cpp: the effects kernels on 320 × 200 surfaces beside OpenCV's nearest equivalents and memcpy.
//
// OpenCV runs on one thread (cv::setNumThreads(1)), as the show does. Pairs share a prefix:
// Combine_Ours against Combine_OpenCV_addWeighted, and so on; wide:N picks the kernel set (see
// SetOfRun); Floor_memcpy moves the 256000 bytes of one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "effects/reference.h"
#include "effects/surface_ops.h"
#include "effects/warp.h"
#include "gfx/kernel_set.h"

namespace {

// Holds the pictures that the benchmarks share: F() builds them once, and each benchmark hands its
// operation to Measure, or to MeasureSet when its wide argument picks the kernel set. The matrices
// made from surface pixels are views, so both sides of a pair work on the same memory. Results
// stay in the surfaces between iterations and between benchmarks, so a later run starts from what
// earlier ones left there. Lookup tables are built before the timed loop, and the global trail
// table is built in the constructor, before any combine can run.
struct Frames {
  Surface Work, Screen, Stage, Grey, Indexed;
  cv::Mat WorkMat, ScreenMat, StageMat, GreyMat, GreyBgra, MapX, MapY;

  Frames() {
    // A fixed seed fills the pictures with the same noise in every process, so runs start from
    // equal data.
    std::mt19937 random(7);
    for (Surface* s : {&Work, &Screen, &Stage}) {
      Create(*s, 320, 200, 32, 1);
      for (uint32_t j = 0; j < s->Pixels.Size; ++j) s->Pixels.Data[j] = uint8_t(random());
    }
    for (Surface* s : {&Grey, &Indexed}) {
      Create(*s, 320, 200, 8, 1);
      for (uint32_t j = 0; j < s->Pixels.Size; ++j) s->Pixels.Data[j] = uint8_t(random());
    }
    // The palette is 256 entries of 4 bytes; the fourth byte of each (j = 3, 7, 11 and so on) is
    // set to 0.
    Indexed.AuxData = AllocateBlock(1024);
    for (uint32_t j = 0; j < 1024; ++j) Indexed.AuxData.Data[j] = uint8_t(j % 4 == 3 ? 0 : random());
    // A Mat built on a pointer neither copies nor frees the pixels, and with no step given it
    // takes rows as packed, here 1280 bytes each. Replacing a surface's pixel block later would
    // leave its view pointing at the old one.
    WorkMat = cv::Mat(200, 320, CV_8UC4, Work.Pixels.Data);
    ScreenMat = cv::Mat(200, 320, CV_8UC4, Screen.Pixels.Data);
    StageMat = cv::Mat(200, 320, CV_8UC4, Stage.Pixels.Data);
    GreyMat = cv::Mat(200, 320, CV_8UC1, Grey.Pixels.Data);
    // These matrices own their memory. Sizing them here lets the timed OpenCV calls reuse it
    // instead of allocating.
    GreyBgra.create(200, 320, CV_8UC4);
    MapX.create(200, 320, CV_32FC1);
    MapY.create(200, 320, CV_32FC1);
    // The same 0.6 is the weight that Combine_OpenCV_addWeighted gives to Work.
    BuildTrailTable(0.6f);
  }
};

Frames& F() {
  // Built on the first call. The benchmarks call F() before they start measuring, so the set-up is
  // not in any time.
  static Frames frames;
  return frames;
}

// 320 × 200 pixels of 4 bytes.
constexpr int64_t FrameBytes = 256000;

// Runs op once per iteration and counts one frame of bytes for each.
template <typename Op>
void Measure(benchmark::State& state, Op op) {
  for (auto _ : state) {
    op();
    // Makes the compiler treat the written pixels as read, so the stores of an iteration cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  // An operation that reads two or three pictures still counts one frame, so its rate compares
  // directly with that of Floor_memcpy.
  state.SetBytesProcessed(int64_t(state.iterations()) * FrameBytes);
}

// The kernel set of a wide:N run: 0 the portable loops, 1 AVX-512 (the only wide set of the
// earlier figures, hence its number), 2 AVX2. A set the processor lacks is not run: the run
// reports that instead of a time.
KernelSet SetOfRun(int64_t n) { return n == 1 ? KernelSet::Avx512 : n == 2 ? KernelSet::Avx2 : KernelSet::Portable; }

// Switches the global kernel set for one run and puts the former one back afterwards; otherwise
// the choice would leak into later benchmarks that take no wide argument.
template <typename Op>
void MeasureSet(benchmark::State& state, Op op) {
  const KernelSet saved = ActiveKernelSet, set = SetOfRun(state.range(0));
  if (!UseKernelSet(set)) {
    state.SkipWithError((std::string("this processor lacks the ") + KernelSetName(set) + " kernel set").c_str());
    return;
  }
  Measure(state, op);
  UseKernelSet(saved);
}

// --- the floor ---

void Floor_memcpy(benchmark::State& state) {
  Frames& f = F();
  Measure(state, [&] { std::memcpy(f.Screen.Pixels.Data, f.Work.Pixels.Data, FrameBytes); });
}

// --- trail combine ---

void Combine_Ours(benchmark::State& state) {
  Frames& f = F();
  MeasureSet(state, [&] { CombineFrame(f.Screen, f.Work); });
}

void Combine_OursTableLoop(benchmark::State& state) {
  Frames& f = F();
  Measure(state, [&] { CombineFrameReference(f.Screen, f.Work); });
}

void Combine_OpenCV_addWeighted(benchmark::State& state) {
  Frames& f = F();
  // Screen is both a source and the destination, so each iteration blends over the result of the
  // one before.
  Measure(state, [&] { cv::addWeighted(f.WorkMat, 0.6, f.ScreenMat, 0.4, 0.0, f.ScreenMat); });
}

// --- table maps ---

void MapBytes_Ours(benchmark::State& state) {
  Frames& f = F();
  const ByteTable table = BuildScaleTable(0.7f);
  MeasureSet(state, [&] { MapBytes(f.Screen, f.Stage, table); });
}

// A table with no arithmetic form (a shuffle of the identity): looked up, not computed.
ByteTable LookedUpTable() {
  std::array<uint8_t, 256> entries{};
  for (int i = 0; i < 256; ++i) entries[i] = uint8_t(i);
  // The fixed seed gives the same permutation each time, so both LookedUp benchmarks use an
  // identical table.
  std::shuffle(entries.begin(), entries.end(), std::mt19937(3));
  return ByteTable(entries);
}

void MapBytes_OursLookedUp(benchmark::State& state) {
  Frames& f = F();
  const ByteTable table = LookedUpTable();
  MeasureSet(state, [&] { MapBytes(f.Screen, f.Stage, table); });
}

void MapBytes_OpenCV_LUT(benchmark::State& state) {
  Frames& f = F();
  const ByteTable table = BuildScaleTable(0.7f);
  // The Mat constructor takes a non-const pointer, hence the cast; cv::LUT only reads the table,
  // so the const object is not written.
  const cv::Mat lut(1, 256, CV_8UC1, const_cast<uint8_t*>(table.data()));
  Measure(state, [&] { cv::LUT(f.StageMat, lut, f.ScreenMat); });
}

void MapChannels_Ours(benchmark::State& state) {
  Frames& f = F();
  const ByteTable b = BuildScaleTable(0.96f), g = BuildScaleTable(0.95f), r = BuildScaleTable(0.97f);
  MeasureSet(state, [&] { MapChannels(f.Screen, f.Stage, b, g, r); });
}

void MapChannels_OpenCV_LUT(benchmark::State& state) {
  Frames& f = F();
  const ByteTable b = BuildScaleTable(0.96f), g = BuildScaleTable(0.95f), r = BuildScaleTable(0.97f);
  cv::Mat lut(1, 256, CV_8UC4);  // OpenCV needs one table column per channel: the fourth maps to itself
  // Column order is byte order within a pixel, so b applies to byte 0, g to byte 1 and r to byte
  // 2.
  for (int i = 0; i < 256; ++i) lut.at<cv::Vec4b>(0, i) = cv::Vec4b(b[i], g[i], r[i], uint8_t(i));
  Measure(state, [&] { cv::LUT(f.StageMat, lut, f.ScreenMat); });
}

// --- saturating additions ---

void AddSaturated_Ours(benchmark::State& state) {
  Frames& f = F();
  MeasureSet(state, [&] { AddSaturated(f.Screen, f.Stage); });
}

void AddSaturated_OpenCV_add(benchmark::State& state) {
  Frames& f = F();
  // cv::add clips at 255: 200 + 100 gives 255. Since the sum returns to Screen, each byte whose
  // Stage byte is not 0 reaches 255 within 255 iterations and stays there.
  Measure(state, [&] { cv::add(f.ScreenMat, f.StageMat, f.ScreenMat); });
}

// The picture copied and the light added in one pass, against cv::add of three matrices.
void AddSaturatedOver_Ours(benchmark::State& state) {
  Frames& f = F();
  MeasureSet(state, [&] { AddSaturatedOver(f.Screen, f.Work, f.Stage); });
}

void AddSaturatedOver_OpenCV_add(benchmark::State& state) {
  Frames& f = F();
  // The destination is neither source, so every iteration adds the same two pictures.
  Measure(state, [&] { cv::add(f.WorkMat, f.StageMat, f.ScreenMat); });
}

void AddGreyLight_Ours(benchmark::State& state) {
  Frames& f = F();
  MeasureSet(state, [&] { AddGreyLight(f.Screen, f.Grey); });
}

// OpenCV has no grey-onto-colour addition: the grey picture is spread to four channels first.
void AddGreyLight_OpenCV_cvtColor_add(benchmark::State& state) {
  Frames& f = F();
  Measure(state, [&] {
    // The conversion sets the fourth byte to 255, so the addition below also drives Screen's
    // fourth byte to 255.
    cv::cvtColor(f.GreyMat, f.GreyBgra, cv::COLOR_GRAY2BGRA);
    cv::add(f.ScreenMat, f.GreyBgra, f.ScreenMat);
  });
}

void AddMappedGreyLight_Ours(benchmark::State& state) {
  Frames& f = F();
  const ByteTable ramp = BuildRampTable(40, 200);
  MeasureSet(state, [&] { AddMappedGreyLight(f.Screen, f.Grey, ramp); });
}

void AddMappedGreyLight_OursLookedUp(benchmark::State& state) {
  Frames& f = F();
  const ByteTable table = LookedUpTable();
  MeasureSet(state, [&] { AddMappedGreyLight(f.Screen, f.Grey, table); });
}

void AddMappedGreyLight_OpenCV_LUT_cvtColor_add(benchmark::State& state) {
  Frames& f = F();
  const ByteTable ramp = BuildRampTable(40, 200);
  const cv::Mat lut(1, 256, CV_8UC1, const_cast<uint8_t*>(ramp.data()));
  // Allocated once outside the loop; cv::LUT finds the size and type it needs and writes into it.
  cv::Mat mapped(200, 320, CV_8UC1);
  Measure(state, [&] {
    cv::LUT(f.GreyMat, lut, mapped);
    cv::cvtColor(mapped, f.GreyBgra, cv::COLOR_GRAY2BGRA);
    cv::add(f.ScreenMat, f.GreyBgra, f.ScreenMat);
  });
}

void AddIndexedLight_Ours(benchmark::State& state) {
  Frames& f = F();
  MeasureSet(state, [&] { AddIndexedLight(f.Screen, f.Indexed); });
}

// --- grid warp ---

void GridWarp_Ours(benchmark::State& state) {
  Frames& f = F();
  // The grid-only, fill-only and OpenCV variants use the same three numbers; keep them equal, or
  // the times no longer describe one warp.
  MeasureSet(state, [&] { GridWarp(f.Work, f.Stage, 80640.0f, 49920.0f, 0.4f); });
}

// Times the first half of the warp alone; GridWarp_OursFillOnly times the other half on a grid
// built beforehand.
void GridWarp_OursGridOnly(benchmark::State& state) {
  WarpGrid grid;
  Measure(state, [&] {
    BuildWarpGrid(grid, 80640.0f, 49920.0f, 0.4f);
    benchmark::DoNotOptimize(grid.WarpU[0]);
  });
}

void GridWarp_OursFillOnly(benchmark::State& state) {
  Frames& f = F();
  WarpGrid grid;
  BuildWarpGrid(grid, 80640.0f, 49920.0f, 0.4f);
  MeasureSet(state, [&] { FillWarpBlocks(f.Work, f.Stage, grid); });
}

// The same mapping evaluated at every destination pixel into float maps, then a nearest-neighbour
// remap with black outside.
void GridWarp_OpenCV_maps_remap(benchmark::State& state) {
  Frames& f = F();
  // Divided by 256 below, the zooms come to 315 and 195 source pixels per unit of x and y.
  const float zoomX = 80640.0f, zoomY = 49920.0f, k = 0.4f;
  Measure(state, [&] {
    for (int py = 0; py < 200; ++py) {
      float* mx = f.MapX.ptr<float>(py);
      float* my = f.MapY.ptr<float>(py);
      // Runs from -0.5 at the top row through 0 at row 100.
      const float y = (py / 8.0f - 12.5f) / 25.0f;
      for (int px = 0; px < 320; ++px) {
        // Runs from -0.5 at column 0 through 0 at column 168, so pixel (168, 100) samples the
        // source at (160, 100).
        const float x = (px / 8.0f - 21.0f) / 42.0f;
        const float rho = std::sqrt(x * x + y * y);
        // The bracket is an angle in degrees that grows with distance from the centre: rho = 0.5
        // gives 0.5 × 180 × 0.4 + 0.3 = 36.3, which is then turned into radians.
        const float a = (rho * 180.0f * k + 0.3f) * float(std::numbers::pi) / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        // The scale is 0.6 at the centre and 0.8 at rho = 0.5; it would reach 1 at rho = 1.
        const float scale = rho * k + (1.0f - k);
        mx[px] = 160.0f + (c * x - s * y) * scale * zoomX / 256.0f;
        my[px] = 100.0f + (s * x + c * y) * scale * zoomY / 256.0f;
      }
    }
    cv::remap(f.StageMat, f.WorkMat, f.MapX, f.MapY, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar());
  });
}

}  // namespace

BENCHMARK(Floor_memcpy);
BENCHMARK(Combine_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(Combine_OursTableLoop);
BENCHMARK(Combine_OpenCV_addWeighted);
BENCHMARK(MapBytes_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(MapBytes_OursLookedUp)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(MapBytes_OpenCV_LUT);
BENCHMARK(MapChannels_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(MapChannels_OpenCV_LUT);
BENCHMARK(AddSaturated_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(AddSaturated_OpenCV_add);
BENCHMARK(AddSaturatedOver_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(AddSaturatedOver_OpenCV_add);
BENCHMARK(AddGreyLight_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(AddGreyLight_OpenCV_cvtColor_add);
BENCHMARK(AddMappedGreyLight_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(AddMappedGreyLight_OursLookedUp)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(AddMappedGreyLight_OpenCV_LUT_cvtColor_add);
BENCHMARK(AddIndexedLight_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(GridWarp_Ours)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(GridWarp_OursGridOnly);
BENCHMARK(GridWarp_OursFillOnly)->ArgName("wide")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(GridWarp_OpenCV_maps_remap);

int main(int argc, char** argv) {
  // Has to come before the benchmarks run, or OpenCV could spread its calls over several threads.
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
