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

bool FormulaMatchesEntries(const TableFormula& f, const std::array<uint8_t, 256>& entries) {
  for (uint32_t i = 0; i < 256; ++i)
    if (ApplyTableFormula(f, i) != entries[i]) return false;
  return true;
}

// A ramp from Offset = entry 0: Offset + floor(d × i / 256) is ((i << 8) × d) >> 16, and
// Offset − ceil(d × i / 256) the same with the bias 255 × 256. d is found from entry 255.
TableFormula FindRampFormula(const std::array<uint8_t, 256>& entries) {
  const int32_t first = entries[0], last = entries[255];
  TableFormula f;
  f.Shift = 8;
  f.Offset = uint16_t(first);
  f.Descending = last < first;
  f.Bias = f.Descending ? 255 * 256 : 0;
  const int32_t rise = f.Descending ? first - last : last - first;
  for (int32_t d = rise; d <= rise + 1; ++d) {
    f.Multiplier = uint16_t(d);
    if (FormulaMatchesEntries(f, entries)) {
      f.Exact = true;
      return f;
    }
  }
  return TableFormula{};
}

// A scale table round(i × k), limited to 255: ((i << Shift) × M + 32768) >> 16 with halves
// rounded up. Each entry below 255 bounds M from both sides, each 255 from below; the smallest
// shift whose bounds meet keeps the most bits of M. Halves rounded to even (a product exactly
// between two integers) can leave no M: then the table has no such form.
TableFormula FindScaleFormula(const std::array<uint8_t, 256>& entries) {
  if (entries[0] != 0) return TableFormula{};
  for (uint8_t shift = 0; shift <= 8; ++shift) {
    int64_t low = 0, high = 65535;
    for (int64_t i = 1; i < 256 && low <= high; ++i) {
      const int64_t a = i << shift, t = entries[i];
      low = std::max(low, (t * 65536 - 32768 + a - 1) / a);  // ceil; t × 65536 − 32768 ≥ 0 for t ≥ 1
      if (t < 255) high = std::min(high, ((t + 1) * 65536 - 32769) / a);
    }
    if (low > high) continue;
    TableFormula f;
    f.Shift = shift;
    f.Multiplier = uint16_t(low + (high - low) / 2);
    f.Bias = 32768;
    if (FormulaMatchesEntries(f, entries)) {
      f.Exact = true;
      return f;
    }
  }
  return TableFormula{};
}

}  // namespace

TableFormula FindTableFormula(const std::array<uint8_t, 256>& entries) {
  const TableFormula ramp = FindRampFormula(entries);
  return ramp.Exact ? ramp : FindScaleFormula(entries);
}

ByteTable::ByteTable(const std::array<uint8_t, 256>& entries) : Entries_(entries), Formula_(FindTableFormula(entries)) {}

void BuildTrailTable(float a) {
  const double na = a, oa = 1.0 - double(a);
  for (uint32_t n = 0; n < 256; ++n)
    for (uint32_t o = 0; o < 256; ++o) TrailTable[n * 256 + o] = RoundToByte(n * na + o * oa);
  TrailShortcut = FindTrailFormula(na);
}

ByteTable BuildScaleTable(float k) {
  std::array<uint8_t, 256> table{};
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
  return ByteTable(table);
}

ByteTable BuildRampTable(int32_t a, int32_t b) {
  a = a < 0 ? 0 : (a > 255 ? 255 : a);
  b = b < 0 ? 0 : (b > 255 ? 255 : b);
  std::array<uint8_t, 256> table{};
  for (int32_t i = 0; i < 256; ++i) table[i] = uint8_t(a + (((b - a) * i) >> 8));
  return ByteTable(table);
}
