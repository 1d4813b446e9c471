// tests/music/render.h: plays a module through libxmp into memory and measures its levels position by position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Where each mixed tick began in the output and what the player reported for it.
struct TickMark {
  size_t FirstFrame;  // stereo frames before this tick
  int Position;
  int Row;
};

struct RenderedMusic {
  int Rate = 0;
  int Orders = 0;  // libxmp's order list length, which counts the end marker
  int TotalTimeMs = 0;
  std::vector<int> PatternRows;  // rows of every pattern
  std::vector<int16_t> Audio;    // interleaved left, right
  std::vector<TickMark> Ticks;
};

// Loads the module from memory and plays it once through (until it loops). False if libxmp refuses it.
bool RenderModule(const std::vector<uint8_t>& bytes, int rate, RenderedMusic& out);

struct SectionLevel {
  double RmsDb;   // relative to full scale
  int Peak;       // largest magnitude of a sample
  int FullScale;  // samples at ±32767/−32768 (the mixer's clipping)
};

// Levels of the audio in [first, last) seconds.
SectionLevel MeasureLevel(const RenderedMusic& music, double first, double last);
