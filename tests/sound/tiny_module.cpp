// tests/sound/tiny_module.cpp: writes the tests' small Impulse Tracker module byte by byte.
#include "tests/sound/tiny_module.h"

#include <cstring>

namespace {
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
}  // namespace

std::vector<uint8_t> TinyItModule(int orders, int patterns, int rows, int speed, int tempo) {
  const int ordNum = orders + 1;  // the end marker counts
  const uint32_t sampleLength = 64;
  const size_t orderAt = 0xC0;
  const size_t sampleOffsetsAt = orderAt + ordNum;
  const size_t patternOffsetsAt = sampleOffsetsAt + 4;
  const size_t sampleHeaderAt = patternOffsetsAt + 4 * patterns;
  const size_t sampleDataAt = sampleHeaderAt + 80;
  size_t patternAt = sampleDataAt + 2 * sampleLength;

  std::vector<uint8_t> b(patternAt, 0);
  std::memcpy(&b[0], "IMPM", 4);
  std::memcpy(&b[4], "tiny", 4);
  Put16(b, 0x20, ordNum);
  Put16(b, 0x22, 0);
  Put16(b, 0x24, 1);
  Put16(b, 0x26, patterns);
  Put16(b, 0x28, 0x0214);
  Put16(b, 0x2A, 0x0200);
  Put16(b, 0x2C, 1 | 8);  // stereo, linear slides
  b[0x30] = 128;
  b[0x31] = 48;
  b[0x32] = uint8_t(speed);
  b[0x33] = uint8_t(tempo);
  b[0x34] = 128;
  for (int c = 0; c < 64; ++c) {
    b[0x40 + c] = c == 0 ? 32 : 32 + 128;
    b[0x80 + c] = 64;
  }
  for (int i = 0; i < orders; ++i) b[orderAt + i] = uint8_t(i % patterns);
  b[orderAt + orders] = 255;
  Put32(b, sampleOffsetsAt, uint32_t(sampleHeaderAt));

  size_t s = sampleHeaderAt;
  std::memcpy(&b[s], "IMPS", 4);
  b[s + 0x11] = 64;
  b[s + 0x12] = 1 | 2 | 16;  // present, 16 bits, looping
  b[s + 0x13] = 64;
  b[s + 0x2E] = 1;  // signed
  Put32(b, s + 0x30, sampleLength);
  Put32(b, s + 0x34, 0);
  Put32(b, s + 0x38, sampleLength);
  Put32(b, s + 0x3C, 8363 * 4);
  Put32(b, s + 0x48, uint32_t(sampleDataAt));
  for (uint32_t i = 0; i < sampleLength; ++i) Put16(b, sampleDataAt + 2 * i, i < sampleLength / 2 ? 0x2000 : 0xE000);

  for (int p = 0; p < patterns; ++p) {
    Put32(b, patternOffsetsAt + 4 * p, uint32_t(patternAt));
    std::vector<uint8_t> packed = {0x81, 0x03, uint8_t(48 + 12 * p), 1, 0};  // row 0: note, sample
    for (int r = 1; r < rows; ++r) packed.push_back(0);
    b.resize(patternAt + 8 + packed.size(), 0);
    Put16(b, patternAt, uint32_t(packed.size()));
    Put16(b, patternAt + 2, uint32_t(rows));
    std::memcpy(&b[patternAt + 8], packed.data(), packed.size());
    patternAt = b.size();
  }
  return b;
}
