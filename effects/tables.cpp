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

// The first entry the formula does not give, 256 when it gives them all.
uint32_t FirstMismatch(const TableFormula& f, const std::array<uint8_t, 256>& entries) {
  // A wrong candidate mostly misses early: the first entries one by one, then all 256 in a loop
  // without an exit that the compiler turns into vector steps.
  for (uint32_t i = 0; i < 8; ++i)
    if (ApplyTableFormula(f, i) != entries[i]) return i;
  std::array<uint8_t, 256> computed;
  for (uint32_t i = 0; i < 256; ++i) computed[i] = ApplyTableFormula(f, i);
  if (computed == entries) return 256;
  return uint32_t(std::mismatch(computed.begin(), computed.end(), entries.begin()).first - computed.begin());
}

bool FormulaMatchesEntries(const TableFormula& f, const std::array<uint8_t, 256>& entries) {
  return FirstMismatch(f, entries) == 256;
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

// The multipliers M that a scale table's entries leave for a shift: entry i (i ≥ 1, a = i << Shift,
// t = entry i) asks that a × M / 65536 round to t. With halves rounded up that is
// 65536 t − 32768 ≤ a × M ≤ 65536 t + 32767; with halves to even the same interval around t, its
// two ends taken when t is even and left out when it is odd. An entry of 255 also takes every
// larger product.
struct MultiplierBounds {
  int64_t Low = 0, High = 65535;
  bool Empty() const { return Low > High; }
  void Add(const std::array<uint8_t, 256>& entries, uint8_t shift, int64_t i, bool halvesToEven) {
    // 32-bit divisions (a below 2^16, the dividends below 2^24): an entry of 0 bounds M only from above.
    const uint32_t a = uint32_t(i) << shift, t = entries[i];
    const bool open = halvesToEven && t % 2 == 1;  // the interval's ends left out
    const uint32_t below = t * 65536 - 32768, above = t * 65536 + 32768;
    if (t > 0) Low = std::max(Low, int64_t(open ? below / a + 1 : (below + a - 1) / a));
    if (t < 255) High = std::min(High, int64_t(halvesToEven && !open ? above / a : (above - 1) / a));
  }
};

TableFormula ScaleCandidate(uint8_t shift, bool halvesToEven) {
  TableFormula f;
  f.Shift = shift;
  f.HalvesToEven = halvesToEven;
  f.Bias = halvesToEven ? 32767 : 32768;
  return f;
}

// A scale table round(i × k), limited to 255: ((i << Shift) × M + 32768) >> 16 with halves
// rounded up, or the same with halves to even. The smallest shift whose bounds meet keeps the
// most bits of M. The bounds meet exactly when some M gives every entry, so the search need not
// take all of them: it starts from those of the last sixteen entries (the closest), tries the
// middle M against the whole table and adds the bounds of the first entry that M misses (which
// then excludes it), until an M gives every entry or the bounds are empty. Halves to even are
// looked for only when no shift has a multiplier for halves rounded up (where a product falls
// exactly between two integers, as for k = 0.5), so that a table keeps the form it had before.
TableFormula FindScaleFormula(const std::array<uint8_t, 256>& entries) {
  if (entries[0] != 0) return TableFormula{};
  for (bool halvesToEven : {false, true}) {
    for (uint8_t shift = 0; shift <= 8; ++shift) {
      TableFormula f = ScaleCandidate(shift, halvesToEven);
      MultiplierBounds b;
      for (int64_t i = 240; i < 256; ++i) b.Add(entries, shift, i, halvesToEven);
      while (!b.Empty()) {
        f.Multiplier = uint16_t(b.Low + (b.High - b.Low) / 2);
        const uint32_t missed = FirstMismatch(f, entries);
        if (missed == 256) {
          f.Exact = true;
          return f;
        }
        b.Add(entries, shift, missed, halvesToEven);
      }
    }
  }
  return TableFormula{};
}

// The same search the long way, kept to check the one above: all 255 bounds first, then the
// middle M checked against the table.
TableFormula FindScaleFormulaByAllBounds(const std::array<uint8_t, 256>& entries) {
  if (entries[0] != 0) return TableFormula{};
  for (bool halvesToEven : {false, true}) {
    for (uint8_t shift = 0; shift <= 8; ++shift) {
      MultiplierBounds b;
      for (int64_t i = 1; i < 256 && !b.Empty(); ++i) b.Add(entries, shift, i, halvesToEven);
      if (b.Empty()) continue;
      TableFormula f = ScaleCandidate(shift, halvesToEven);
      f.Multiplier = uint16_t(b.Low + (b.High - b.Low) / 2);
      if (FormulaMatchesEntries(f, entries)) {
        f.Exact = true;
        return f;
      }
    }
  }
  return TableFormula{};
}

}  // namespace

TableFormula FindTableFormula(const std::array<uint8_t, 256>& entries) {
  const TableFormula ramp = FindRampFormula(entries);
  return ramp.Exact ? ramp : FindScaleFormula(entries);
}

TableFormula FindTableFormulaReference(const std::array<uint8_t, 256>& entries) {
  const TableFormula ramp = FindRampFormula(entries);
  return ramp.Exact ? ramp : FindScaleFormulaByAllBounds(entries);
}

const TableFormula& ByteTable::Formula() const {
  if (!Searched_) {
    Formula_ = FindTableFormula(Entries_);
    Searched_ = true;
  }
  return Formula_;
}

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
