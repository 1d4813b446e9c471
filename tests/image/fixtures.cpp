// tests/image/fixtures.cpp: builders of the tiny TGA, PCX and JFIF fixtures.
#include "tests/image/fixtures.h"

#include <gtest/gtest.h>

#include "image/formats.h"

namespace {
// Appends the low byte first, the order of TGA and PCX. JFIF wants the high byte first, so
// JfifFile swaps the bytes before calling this.
void Word(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
}  // namespace

Bytes TgaFile(const TgaFields& f, const Bytes& body) {
  Bytes b{f.IdLength, f.MapType, f.Type};
  Word(b, f.MapFirst);
  Word(b, f.MapLength);
  b.push_back(f.MapBits);
  // The two zero words are the picture's x and y origin.
  Word(b, 0);
  Word(b, 0);
  Word(b, f.Width);
  Word(b, f.Height);
  b.push_back(f.Bits);
  b.push_back(f.Descriptor);
  return b + body;
}

Bytes PcxFile(uint16_t width, uint16_t height, const Bytes& encoded, const Bytes& palette) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // PCX stores the last column and line, not the size. A width of 0 therefore wraps to 65535,
  // which the test of huge sizes uses.
  b[8] = uint8_t(width - 1);
  b[9] = uint8_t((width - 1) >> 8);
  b[10] = uint8_t(height - 1);
  b[11] = uint8_t((height - 1) >> 8);
  b[65] = 1;
  b[66] = uint8_t(width);
  b[67] = uint8_t(width >> 8);
  Bytes pal = palette;
  // A shorter palette is filled up with zeros, so {} gives an all-black one.
  pal.resize(768, 0);
  return b + encoded + Bytes{0x0C} + pal;
}

Bytes JfifFile(uint16_t width, uint16_t height, uint8_t major, uint8_t minor) {
  Bytes b{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, major, minor, 0, 0, 1, 0, 1, 0, 0};
  for (uint8_t table = 0; table < 2; ++table) {
    // The length 0x43 is 67: two bytes of length, one table number and 64 values. The first 20
    // bytes and two tables of 69 put the frame header at 158.
    b = b + Bytes{0xFF, 0xDB, 0x00, 0x43, table};
    b.resize(b.size() + 64, 1);
  }
  // Frame header at 158: marker, length, precision, height, width.
  b = b + Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08};
  // 320 is 0x0140; swapped to 0x4001, Word writes it as 01 40.
  Word(b, uint16_t(height << 8 | height >> 8));
  Word(b, uint16_t(width << 8 | width >> 8));
  b = b + Bytes{3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9};
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Repeat(const Bytes& pattern, size_t times) {
  Bytes b;
  for (size_t i = 0; i < times; ++i) b = b + pattern;
  return b;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

void LoadBytes(Surface& surface, const std::string& name, const Bytes& file) {
  MemoryBlock data = AllocateBlock(uint32_t(file.size()));
  // An empty file skips the copy and is passed on as a block of size 0.
  if (!file.empty()) std::copy(file.begin(), file.end(), data.Data);
  LoadImageFromBlock(surface, name, data);
}

Bytes BlockBytes(const MemoryBlock& b) { return b.Data ? Bytes(b.Data, b.Data + b.Size) : Bytes{}; }
Bytes PixelsOf(const Surface& s) { return BlockBytes(s.Pixels); }

void ExpectEmptyPicture(const Surface& s) {
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.Height, 0);
  EXPECT_EQ(s.Depth, 0);
  EXPECT_TRUE(IsEmpty(s.Pixels));
  EXPECT_TRUE(IsEmpty(s.Palette));
  EXPECT_TRUE(IsEmpty(s.AuxData));
}
