// effects/tables.h: byte tables for the colour effects and the 256 × 256 trail table.
#pragma once
#include <array>
#include <cstdint>

// Entry i is the output for the input byte i.
using ByteTable = std::array<uint8_t, 256>;

// The trail blend, indexed [new * 256 + old]: the byte of the new frame first, the byte already on
// the screen second. Built once at load by BuildTrailTable and only read afterwards; nothing else
// writes it (CombineFrame relies on that, see TrailFormula).
extern uint8_t TrailTable[65536];

// Fills TrailTable: entry [n][o] = round(n × a + o × (1 − a)), halves to the even neighbour,
// limited to 0..255 (only reachable when a lies outside 0..1). The show calls it with a = 0.6.
void BuildTrailTable(float a);

// Entry i = round(i × k), halves to even, limited to 0..255. Above k = 1 the product is first
// rounded to single precision and limited to 255.0 before it is rounded to an integer. A negative
// (or undefined) product gives 0.
ByteTable BuildScaleTable(float k);

// Entry i = a + ((b − a) × i >> 8), the shift rounding towards minus infinity: from a at i = 0 to
// just short of b when b > a, exactly b at i = 255 when b < a. a and b are limited to 0..255 first.
ByteTable BuildRampTable(int32_t a, int32_t b);

// The trail table as integer arithmetic on 16-bit lanes, when BuildTrailTable has checked that
// entry [n][o] equals ((NewWeight × n + OldWeight × o + Bias) × Reciprocal) >> 16 for all 65536
// pairs. Then CombineFrame computes instead of looking up; otherwise (Exact false) it reads the
// table. For a = 0.6 the table is round((3n + 2o) / 5) = (6n + 4o + 5) div 10.
struct TrailFormula {
  bool Exact = false;
  uint16_t NewWeight = 0;
  uint16_t OldWeight = 0;
  uint16_t Bias = 0;
  uint16_t Reciprocal = 0;
};
extern TrailFormula TrailShortcut;

inline uint8_t ApplyTrailFormula(const TrailFormula& f, uint32_t n, uint32_t o) {
  const uint16_t x = uint16_t(f.NewWeight * n + f.OldWeight * o + f.Bias);
  return uint8_t((uint32_t(x) * f.Reciprocal) >> 16);
}
