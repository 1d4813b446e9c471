// tests/effects/effects_support.h: small surfaces for the effects tests, released at the end of each test.
#pragma once
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "effects/wide_kernels.h"
#include "gfx/surface.h"

// A surface that releases its blocks when it goes out of scope.
struct TestSurface : Surface {
  TestSurface(int32_t width, int32_t height, int32_t depth) { Create(*this, width, height, depth, 1); }
  TestSurface() { Reset(); }  // empty, like a picture that failed to load
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;
  ~TestSurface() override { Destroy(); }

  uint8_t* Pixel(int32_t x, int32_t y) { return Pixels.Data + size_t(y) * Pitch + size_t(x) * (Depth / 8); }
  void SetPixel(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t fourth) {
    const uint8_t p[4] = {b, g, r, fourth};
    std::memcpy(Pixel(x, y), p, 4);
  }
  uint32_t Word(int32_t x, int32_t y) {
    uint32_t w;
    std::memcpy(&w, Pixel(x, y), 4);
    return w;
  }
  void Fill(uint8_t value) { std::memset(Pixels.Data, value, Pixels.Size); }
  void Randomise(uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t j = 0; j < Pixels.Size; ++j) Pixels.Data[j] = uint8_t(random());
  }
  // A palette block of 256 entries, entry i = (i, 255 − i, i / 2, 0x5A) in blue, green, red, fourth.
  void GivePalette() {
    AuxData = AllocateBlock(1024);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t e[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x5A};
      std::memcpy(AuxData.Data + 4 * i, e, 4);
    }
  }
};

// Byte-for-byte equality of two surfaces' pixel blocks.
inline bool SamePixels(const Surface& a, const Surface& b) {
  return a.Pixels.Size == b.Pixels.Size && std::memcmp(a.Pixels.Data, b.Pixels.Data, a.Pixels.Size) == 0;
}

// A test run once per kernel set. A set the processor lacks is skipped with the reason, so the
// log shows which sets ran; the set in use is put back afterwards.
class EveryKernelSet : public ::testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    saved_ = ActiveKernelSet;
    if (!UseKernelSet(GetParam()))
      GTEST_SKIP() << "this processor lacks the " << KernelSetName(GetParam()) << " kernel set";
  }
  void TearDown() override { UseKernelSet(saved_); }

 private:
  KernelSet saved_ = KernelSet::Portable;
};

// The set's name in the test log instead of its bytes.
inline void PrintTo(KernelSet set, std::ostream* out) { *out << KernelSetName(set); }

inline std::string KernelSetParamName(const ::testing::TestParamInfo<KernelSet>& info) {
  return KernelSetName(info.param);
}

#define INSTANTIATE_FOR_EVERY_KERNEL_SET(Suite) \
  INSTANTIATE_TEST_SUITE_P(Kernels, Suite, ::testing::ValuesIn(AllKernelSets), KernelSetParamName)
