// platform/monitor/frame_hash.h: the hash of one shown frame (FNV-1a over its RGB pixels) and the line a capture of hashes writes for it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>

inline uint64_t HashPixels(std::span<const uint8_t> rgb) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : rgb) h = (h ^ b) * 1099511628211ull;
  return h;
}

// "000001.png 320x200 4a2fdcee0a8e1d83": the frame's number as its capture file is named, its
// size, its hash; returned by value, so that a frame end allocates nothing for it.
struct FrameHashText {
  char Text[64];
};
inline FrameHashText FrameHashLine(uint32_t frame, unsigned width, unsigned height, uint64_t hash) {
  FrameHashText line;
  std::snprintf(line.Text, sizeof line.Text, "%06u.png %ux%u %016llx", unsigned(frame), width, height,
                static_cast<unsigned long long>(hash));
  return line;
}
