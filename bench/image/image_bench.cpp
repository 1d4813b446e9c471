// bench/image/image_bench.cpp: loading and converting a 320 × 200 24-bit TGA picture, and the 24-to-32-bit scaler alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/convert.h"
#include "image/reader.h"

namespace {
// Measures the way from a TGA file to a 32-bit surface, and the conversion step by itself.
// WritePicture puts a generated picture in a temporary folder, and LoadAndConvert reads and
// converts that file in every iteration. BM_Convert24To32 leaves the file out and starts each
// iteration from a fresh copy of one 24-bit master. All report pixels as items, so their rates can
// be compared.
constexpr int Width = 320, Height = 200;

// A 320 × 200 24-bit picture written as a TGA file of the given type (2 plain, 10 run-length),
// bottom line first like most pictures of the show. The run-length form gets runs of 4 pixels.
std::string WritePicture(uint8_t type) {
  // The 18-byte TGA header, with sizes low byte first: width 320 is stored as 64, 1. The closing 0
  // is the descriptor, which puts the bottom line first.
  std::vector<uint8_t> file{0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, Width & 255, Width >> 8, Height & 255, Height >> 8, 24, 0};
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // Only every fourth pixel is written, as the value of a whole run. The width divides by 4,
      // so no run crosses a line.
      if (type == 10 && x % 4) continue;
      // The high bit marks a run and the low seven bits hold its length less one: 0x83 is 4
      // pixels.
      if (type == 10) file.push_back(0x83);
      file.push_back(uint8_t(x));
      file.push_back(uint8_t(y));
      file.push_back(uint8_t(x ^ y));
    }
  char dir[] = "/tmp/corvid-bench-XXXXXX";
  // mkdtemp writes the folder's name over the X's, so dir has to be a writable array.
  std::string name = std::string(mkdtemp(dir)) + "/pic" + std::to_string(type) + ".tga";
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return name;
}

void LoadAndConvert(benchmark::State& state, uint8_t type) {
  const std::string name = WritePicture(type);
  for (auto _ : state) {
    Surface s;
    LoadImage(s, name);
    ConvertSurface(s, -1, -1, 32);
    benchmark::DoNotOptimize(s.Pixels.Data);
    s.Destroy();
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * Width * Height);
}

void BM_LoadAndConvertTga24(benchmark::State& state) { LoadAndConvert(state, 2); }
void BM_LoadAndConvertTga24RunLength(benchmark::State& state) { LoadAndConvert(state, 10); }

void BM_Convert24To32(benchmark::State& state) {
  Surface master;
  Create(master, Width, Height, 24, 1);
  for (uint32_t i = 0; i < master.Pixels.Size; ++i) master.Pixels.Data[i] = uint8_t(i * 13);
  Surface s;
  for (auto _ : state) {
    // ConvertSurface changes the surface in place, so each iteration needs a new 24-bit copy;
    // making it is kept out of the time.
    state.PauseTiming();
    Create(s, Width, Height, 24, 1);
    CopySurface(master, s);
    state.ResumeTiming();
    ConvertSurface(s, -1, -1, 32);
    benchmark::DoNotOptimize(s.Pixels.Data);
    state.PauseTiming();
    s.Destroy();
    state.ResumeTiming();
  }
  master.Destroy();
  state.SetItemsProcessed(state.iterations() * Width * Height);
}
}  // namespace

BENCHMARK(BM_LoadAndConvertTga24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndConvertTga24RunLength)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert24To32)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
