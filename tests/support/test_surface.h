// tests/support/test_surface.h: the one surface the tests own: created cleared, released at the end of its scope, with the pixel helpers the suites share.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>

#include "gfx/surface.h"

struct TestSurface : Surface {
  TestSurface() { Reset(); }  // empty, like a picture that failed to load (or one a loader fills)
  TestSurface(int32_t width, int32_t height, int32_t depth = 32) {
    Create(*this, width, height, depth, 1);
    Name = "frame";
  }
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;
  ~TestSurface() override { Destroy(); }

  // The first byte of pixel (x, y), and the byte there of an 8-bit surface.
  uint8_t* Pixel(int32_t x, int32_t y) { return Pixels.Data + size_t(y) * Pitch + size_t(x) * (Depth / 8); }
  uint8_t& Byte(int32_t x, int32_t y) { return *Pixel(x, y); }
  uint8_t At(int32_t x, int32_t y) const { return Pixels.Data[size_t(y) * Pitch + size_t(x) * (Depth / 8)]; }
  // Blue, green, red and the fourth byte of 32-bit pixel (x, y), and the four read as one word.
  void SetPixel(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t fourth) {
    const uint8_t p[4] = {b, g, r, fourth};
    std::memcpy(Pixel(x, y), p, 4);
  }
  uint32_t Word(int32_t x, int32_t y) {
    uint32_t w;
    std::memcpy(&w, Pixel(x, y), 4);
    return w;
  }
  // 32-bit pixel i (0xXXRRGGBB).
  uint32_t PixelAt(uint32_t i) const {
    const uint8_t* p = Pixels.Data + 4 * i;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }

  // Every byte of the block.
  void FillBytes(uint8_t value) { std::memset(Pixels.Data, value, Pixels.Size); }
  void Randomise(uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t j = 0; j < Pixels.Size; ++j) Pixels.Data[j] = uint8_t(random());
  }
  // 32-bit pixel i := colour(i) (0xXXRRGGBB), or one colour everywhere.
  TestSurface& Paint(uint32_t (*colour)(uint32_t i)) {
    for (uint32_t i = 0; i < PixelCount; ++i) PutColour(i, colour(i));
    return *this;
  }
  TestSurface& Fill(uint32_t colour) {
    for (uint32_t i = 0; i < PixelCount; ++i) PutColour(i, colour);
    return *this;
  }
  // A palette block of 256 entries, entry i = (i, 255 − i, i / 2, 0x5A) in blue, green, red, fourth.
  void GivePalette() {
    AuxData = AllocateBlock(1024);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t e[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0x5A};
      std::memcpy(AuxData.Data + 4 * i, e, 4);
    }
  }
  // Whether every byte of the block is 0.
  bool Blank() const {
    for (uint32_t i = 0; i < Pixels.Size; ++i)
      if (Pixels.Data[i]) return false;
    return true;
  }

 private:
  void PutColour(uint32_t i, uint32_t c) {
    for (int k = 0; k < 4; ++k) Pixels.Data[4 * i + k] = uint8_t(c >> (8 * k));
  }
};

// Byte-for-byte equality of two surfaces' pixel blocks.
inline bool SamePixels(const Surface& a, const Surface& b) {
  return a.Pixels.Size == b.Pixels.Size && std::memcmp(a.Pixels.Data, b.Pixels.Data, a.Pixels.Size) == 0;
}
