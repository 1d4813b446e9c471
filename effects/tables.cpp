// effects/tables.cpp: the byte-table builders and the trail table with its arithmetic shortcut.
#include "effects/tables.h"

#include <cmath>

uint8_t TrailTable[65536];
TrailFormula TrailShortcut;

namespace {

// Nearest integer, halves to even (the default rounding mode), as a byte; below 0 and undefined
// values give 0, above 255 gives 255.
uint8_t RoundToByte(double value) {
  const double r = std::nearbyint(value);
  if (!(r > 0.0)) return 0;
  if (r > 255.0) return 255;
  return uint8_t(r);
}

bool FormulaMatchesTable(const TrailFormula& f) {
  for (uint32_t n = 0; n < 256; ++n)
    for (uint32_t o = 0; o < 256; ++o)
      if (ApplyTrailFormula(f, n, o) != TrailTable[n * 256 + o]) return false;
  return true;
}

// Looks for weights P/D and Q/D (P + Q = D) that reproduce the table as (2Pn + 2Qo + D) div 2D,
// the division done as a 16-bit multiply-high. Returns a formula with Exact false if none does.
TrailFormula FindTrailFormula(double a) {
  for (uint32_t d = 1; d <= 127; ++d) {  // 2D × 255 + D stays below 65536
    const double p = std::nearbyint(a * d);
    if (!(p >= 0.0 && p <= double(d))) continue;
    TrailFormula f;
    f.NewWeight = uint16_t(2 * uint32_t(p));
    f.OldWeight = uint16_t(2 * (d - uint32_t(p)));
    f.Bias = uint16_t(d);
    f.Reciprocal = uint16_t((65536 + 2 * d - 1) / (2 * d));  // ceil(65536 / 2D)
    if (FormulaMatchesTable(f)) {
      f.Exact = true;
      return f;
    }
  }
  return TrailFormula{};
}

}  // namespace

void BuildTrailTable(float a) {
  const double na = a, oa = 1.0 - double(a);
  for (uint32_t n = 0; n < 256; ++n)
    for (uint32_t o = 0; o < 256; ++o) TrailTable[n * 256 + o] = RoundToByte(n * na + o * oa);
  TrailShortcut = FindTrailFormula(na);
}

ByteTable BuildScaleTable(float k) {
  ByteTable table{};
  for (uint32_t i = 0; i < 256; ++i) {
    const double product = double(i) * double(k);
    if (k > 1.0f) {
      float stored = float(product);
      if (stored > 255.0f) stored = 255.0f;
      table[i] = RoundToByte(stored);
    } else {
      table[i] = RoundToByte(product);
    }
  }
  return table;
}

ByteTable BuildRampTable(int32_t a, int32_t b) {
  a = a < 0 ? 0 : (a > 255 ? 255 : a);
  b = b < 0 ? 0 : (b > 255 ? 255 : b);
  ByteTable table{};
  for (int32_t i = 0; i < 256; ++i) table[i] = uint8_t(a + (((b - a) * i) >> 8));
  return table;
}
