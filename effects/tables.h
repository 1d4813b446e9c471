// effects/tables.h: byte tables for the colour effects and the 256 × 256 trail table.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// A byte table's arithmetic form, where it has one: entry i =
//   Offset ± min(((i << Shift) × Multiplier + Bias + e) >> 16, 510), limited to 0..255,
// minus when Descending; e is 0, or with HalvesToEven the lowest bit of the product's high half
// (with Bias 32767 a product exactly halfway then goes to the even neighbour, as the scale
// tables round). Every step fits 16-bit lanes (i << Shift, Multiplier and Bias are 16-bit, the
// product's high half comes from a multiply-high, the sum's carry from the low half), so that
// the kernels compute the table instead of looking it up. Exact says that all 256 entries were
// checked against the table when it was built.
struct TableFormula {
  bool Exact = false;
  bool Descending = false;
  bool HalvesToEven = false;
  uint8_t Shift = 0;
  uint16_t Multiplier = 0;
  uint16_t Bias = 0;
  uint16_t Offset = 0;
};

inline uint8_t ApplyTableFormula(const TableFormula& f, uint32_t i) {
  const uint32_t scaled = (i << f.Shift) * f.Multiplier;
  // At most 65535 × 65535 + 65535 + 1 < 2^32.
  const uint32_t product = scaled + f.Bias + ((scaled >> 16) & uint32_t(f.HalvesToEven));
  const int32_t step = int32_t(std::min<uint32_t>(product >> 16, 510));
  const int32_t sign = f.Descending ? -1 : 0;  // (step ^ −1) + 1 = −step, without a branch in the loops
  const int32_t v = int32_t(f.Offset) + ((step ^ sign) - sign);
  return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// 256 bytes, entry i the output for the input byte i, with the table's arithmetic form when it
// has one. The entries are the truth: they are only set whole, and the form is looked for (and
// checked against every entry) the first time it is asked for, so that a pass that looks the
// table up anyway (the AVX-512 set's) does not pay for the search.
class ByteTable {
 public:
  ByteTable() : ByteTable(std::array<uint8_t, 256>{}) {}
  explicit ByteTable(const std::array<uint8_t, 256>& entries) : Entries_(entries) {}

  uint8_t operator[](size_t i) const { return Entries_[i]; }
  const uint8_t* data() const { return Entries_.data(); }
  const std::array<uint8_t, 256>& Entries() const { return Entries_; }
  const TableFormula& Formula() const;
  bool operator==(const ByteTable& other) const { return Entries_ == other.Entries_; }

 private:
  std::array<uint8_t, 256> Entries_;
  mutable TableFormula Formula_;
  mutable bool Searched_ = false;
};

// The arithmetic form of a table (a scale table, a ramp, a constant, the identity), checked
// against all 256 entries; Exact false when there is none. A scale table takes halves rounded up
// where some multiplier gives every entry so, else halves to even.
TableFormula FindTableFormula(const std::array<uint8_t, 256>& entries);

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
