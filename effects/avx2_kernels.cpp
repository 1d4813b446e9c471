// effects/avx2_kernels.cpp: the trail shortcut, the computed tables, the saturating additions, the grey and indexed light and the warp fill with AVX2.
//
// AVX2 has no byte permute across a register: the show's scale tables and ramps have an
// arithmetic form (TableFormula) and are computed in 16-bit lanes; any other table is looked up
// with sixteen in-lane shuffles of its rows, and left to the portable loop where three lookups
// would be needed (the channel map). Every function is compiled for AVX2 alone (a target
// attribute), so the rest of the program still runs on the baseline; what a loop leaves goes to
// the Portable entry.
#include "effects/kernels.h"

#include <algorithm>

#include "effects/warp_blocks.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

#define AVX2_TARGET __attribute__((target("avx2")))

AVX2_TARGET inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
AVX2_TARGET inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Bytes before d + j is 32-byte aligned, at most n; pixels before d + 4 × i is (none when d is
// not even 4-byte aligned). Each kernel does these first, one at a time: the frame surfaces start
// 16 bytes into a page, and without the head every other load and store would cross a cache line.
inline size_t HeadBytes(const uint8_t* d, size_t n) {
  return std::min<size_t>(n, (32 - reinterpret_cast<uintptr_t>(d) % 32) % 32);
}
inline size_t HeadPixels(const uint8_t* d, size_t pixels) {
  return reinterpret_cast<uintptr_t>(d) % 4 ? 0 : HeadBytes(d, 4 * pixels) / 4;
}

inline uint8_t AddClampedByte(uint8_t a, uint8_t b) { return uint8_t(a + b > 255 ? 255 : a + b); }

AVX2_TARGET size_t CombineTrailAvx2(uint8_t* screen, const uint8_t* work, size_t n, const TrailFormula& f) {
  // As the AVX-512 kernel: (work, screen) byte pairs times (NewWeight, OldWeight) in 16-bit lanes;
  // unpack and pack both stay within 128-bit lanes, so the bytes come back in their order.
  const __m256i weights = _mm256_set1_epi16(int16_t(uint16_t(f.OldWeight) << 8 | f.NewWeight));
  const __m256i bias = _mm256_set1_epi16(int16_t(f.Bias));
  const __m256i reciprocal = _mm256_set1_epi16(int16_t(f.Reciprocal));
  size_t j = HeadBytes(screen, n);
  for (size_t h = 0; h < j; ++h) screen[h] = ApplyTrailFormula(f, work[h], screen[h]);
  for (; j + 32 <= n; j += 32) {
    const __m256i w = Load(work + j);
    const __m256i s = Load(screen + j);
    __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(w, s), weights);
    __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(w, s), weights);
    low = _mm256_mulhi_epu16(_mm256_add_epi16(low, bias), reciprocal);
    high = _mm256_mulhi_epu16(_mm256_add_epi16(high, bias), reciprocal);
    Store(screen + j, _mm256_packus_epi16(low, high));
  }
  return j;
}

// A TableFormula in 16-bit lanes, one value per lane (the same in every lane, or one per colour
// of a pixel for the channel map).
struct LaneFormula {
  __m256i Scale;       // 2^Shift
  __m128i ShiftDown;   // 8 − Shift, when every lane has the same Shift
  __m256i Multiplier;  // M
  __m256i CarryFrom;   // 65535 − Bias: a low half above it carries into the high half
  __m256i Offset;
  __m256i Sign;        // −1 where Descending, else 0
  __m256i EvenBit;     // 1 where HalvesToEven, else 0
  // M for the even and for the odd bytes of 16-bit lanes taken as they lie (lane j holds bytes
  // 2j and 2j + 1, colours 2j mod 4 and 2j + 1 mod 4).
  __m256i EvenMultiplier, OddMultiplier;
};

AVX2_TARGET inline __m256i Lanes(const TableFormula (&f)[4], uint16_t (*field)(const TableFormula&)) {
  const int16_t v[4] = {int16_t(field(f[0])), int16_t(field(f[1])), int16_t(field(f[2])), int16_t(field(f[3]))};
  return _mm256_setr_epi16(v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3]);
}

// Lanes 4p + c hold formula c (the colours of the pixels of 16-bit lanes unpacked from bytes).
AVX2_TARGET LaneFormula MakeLaneFormula(const TableFormula (&f)[4]) {
  const int16_t m[4] = {int16_t(f[0].Multiplier), int16_t(f[1].Multiplier), int16_t(f[2].Multiplier),
                        int16_t(f[3].Multiplier)};
  return {Lanes(f, [](const TableFormula& x) { return uint16_t(1u << x.Shift); }),
          _mm_cvtsi32_si128(8 - f[0].Shift),
          Lanes(f, [](const TableFormula& x) { return x.Multiplier; }),
          Lanes(f, [](const TableFormula& x) { return uint16_t(65535 - x.Bias); }),
          Lanes(f, [](const TableFormula& x) { return x.Offset; }),
          Lanes(f, [](const TableFormula& x) { return uint16_t(x.Descending ? 0xFFFF : 0); }),
          Lanes(f, [](const TableFormula& x) { return uint16_t(x.HalvesToEven ? 1 : 0); }),
          _mm256_setr_epi16(m[0], m[2], m[0], m[2], m[0], m[2], m[0], m[2], m[0], m[2], m[0], m[2], m[0], m[2], m[0], m[2]),
          _mm256_setr_epi16(m[1], m[3], m[1], m[3], m[1], m[3], m[1], m[3], m[1], m[3], m[1], m[3], m[1], m[3], m[1], m[3])};
}

AVX2_TARGET LaneFormula MakeLaneFormula(const TableFormula& f) {
  const TableFormula all[4] = {f, f, f, f};
  return MakeLaneFormula(all);
}

// A scale table's form: round(a × M / 65536), halves up, nothing added; the carry is the top bit
// of the low half. Any other form takes the general steps, with the even bit of the high half
// added to the low half where a formula rounds halves to even.
bool ScaleForm(const TableFormula& f) {
  return f.Bias == 32768 && f.Offset == 0 && !f.Descending && !f.HalvesToEven;
}
enum class Form { Scale, General, GeneralEven };

// How the lanes get i << Shift: Shift 0 everywhere (the byte unpacked as it is), one Shift for
// all lanes (the byte unpacked into the high half and shifted down), or one Shift per colour (a
// multiply by 2^Shift).
enum class Shifts { None, One, PerColour };

// ApplyTableFormula on sixteen 16-bit lanes holding i << Shift.
template <Form F, Shifts S>
AVX2_TARGET inline __m256i Apply(const LaneFormula& f, __m256i a) {
  const __m256i high = _mm256_mulhi_epu16(a, f.Multiplier);
  __m256i low = _mm256_mullo_epi16(a, f.Multiplier);
  if constexpr (F == Form::Scale) {
    const __m256i rounded = _mm256_add_epi16(high, _mm256_srli_epi16(low, 15));
    // Without a shift the value is at most (255 × 65535 + 32768) >> 16 = 255; with one it is
    // limited to 255 before the signed pack.
    if constexpr (S == Shifts::None) return rounded;
    else return _mm256_min_epu16(rounded, _mm256_set1_epi16(255));
  } else {
    // The even bit (a low half of 65535 saturates, and carries anyway: CarryFrom is 32768 then).
    if constexpr (F == Form::GeneralEven) low = _mm256_adds_epu16(low, _mm256_and_si256(high, f.EvenBit));
    // No carry: the low half is at most CarryFrom, so the saturating difference is 0 (mask −1).
    const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_subs_epu16(low, f.CarryFrom), _mm256_setzero_si256());
    const __m256i sum = _mm256_add_epi16(_mm256_sub_epi16(high, _mm256_set1_epi16(-1)), noCarry);
    const __m256i step = _mm256_min_epu16(sum, _mm256_set1_epi16(510));
    // Offset ± step, between −510 and 765: the pack limits it to 0..255.
    return _mm256_add_epi16(f.Offset, _mm256_sub_epi16(_mm256_xor_si256(step, f.Sign), f.Sign));
  }
}

// The formula on 32 bytes, in their order.
template <Form F, Shifts S>
AVX2_TARGET inline __m256i ApplyBytes(const LaneFormula& f, __m256i bytes) {
  if constexpr (F == Form::Scale && S == Shifts::None) {
    // One multiply-high per lane and no unpacking. The odd bytes: a × 256 is the byte in the high
    // half of its lane, and (a × M + 32768) >> 16 = (((a × 256 × M) >> 16) + 128) >> 8, the high
    // byte of the sum. The even bytes: a byte multiply-add takes a × 64 out of its lane, and
    // (a × M + 32768) >> 16 = ((a × 64 × M) >> 16 + 32) >> 6, which the rounding multiply-high by
    // 512 gives ((h × 512 + 16384) >> 15, h below 16384), already in the low byte. So no shift,
    // and the two meet in one byte blend.
    const __m256i high = _mm256_set1_epi16(int16_t(0xFF00)), half = _mm256_set1_epi16(128);
    const __m256i evenTimes64 = _mm256_maddubs_epi16(bytes, _mm256_set1_epi16(64));
    const __m256i even = _mm256_mulhrs_epi16(_mm256_mulhi_epu16(evenTimes64, f.EvenMultiplier), _mm256_set1_epi16(512));
    const __m256i odd = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(bytes, high), f.OddMultiplier), half);
    return _mm256_blendv_epi8(even, odd, high);
  }
  const __m256i zero = _mm256_setzero_si256();
  __m256i low, high;
  if constexpr (S == Shifts::None) {
    low = _mm256_unpacklo_epi8(bytes, zero);
    high = _mm256_unpackhi_epi8(bytes, zero);
  } else if constexpr (S == Shifts::One) {
    low = _mm256_srl_epi16(_mm256_unpacklo_epi8(zero, bytes), f.ShiftDown);
    high = _mm256_srl_epi16(_mm256_unpackhi_epi8(zero, bytes), f.ShiftDown);
  } else {
    low = _mm256_mullo_epi16(_mm256_unpacklo_epi8(bytes, zero), f.Scale);
    high = _mm256_mullo_epi16(_mm256_unpackhi_epi8(bytes, zero), f.Scale);
  }
  return _mm256_packus_epi16(Apply<F, S>(f, low), Apply<F, S>(f, high));
}

// Calls run.template operator()<F, S>() with the instantiation that fits the formulas.
template <Form F, typename Run>
AVX2_TARGET inline size_t ByShift(const TableFormula (&f)[3], Run& run) {
  const bool one = f[0].Shift == f[1].Shift && f[1].Shift == f[2].Shift;
  if (one && f[0].Shift == 0) return run.template operator()<F, Shifts::None>();
  return one ? run.template operator()<F, Shifts::One>() : run.template operator()<F, Shifts::PerColour>();
}

template <typename Run>
AVX2_TARGET inline size_t Dispatch(const TableFormula (&f)[3], Run run) {
  if (ScaleForm(f[0]) && ScaleForm(f[1]) && ScaleForm(f[2])) return ByShift<Form::Scale>(f, run);
  if (f[0].HalvesToEven || f[1].HalvesToEven || f[2].HalvesToEven) return ByShift<Form::GeneralEven>(f, run);
  return ByShift<Form::General>(f, run);
}

AVX2_TARGET size_t MapBytesComputedAvx2(uint8_t* d, const uint8_t* s, size_t n, const TableFormula& formula) {
  const LaneFormula f = MakeLaneFormula(formula);
  const TableFormula all[3] = {formula, formula, formula};
  return Dispatch(all, [&]<Form F, Shifts S>() AVX2_TARGET {
    size_t j = HeadBytes(d, n);
    for (size_t h = 0; h < j; ++h) d[h] = ApplyTableFormula(formula, s[h]);
    for (; j + 32 <= n; j += 32) Store(d + j, ApplyBytes<F, S>(f, Load(s + j)));
    return j;
  });
}

// A formula that gives every byte back as it is, with i << shift as its input: the fourth lanes of
// the channel map, whose bytes are the destination's.
TableFormula KeepByte(uint8_t shift) {
  TableFormula f;
  f.Exact = true;
  f.Shift = shift;
  f.Multiplier = uint16_t(shift == 0 ? 65535 : 1u << (16 - shift));  // (i × 65535 + 32768) >> 16 = i
  f.Bias = 32768;
  return f;
}

AVX2_TARGET size_t MapChannelsComputedAvx2(uint8_t* d, const uint8_t* s, size_t pixels, const TableFormula& blue,
                                           const TableFormula& green, const TableFormula& red) {
  // The destination's fourth bytes go in with the source's colours and come out unchanged (the
  // same shift as blue: all three share one where the lanes shift alike): one byte blend before
  // the formula instead of one after it, which lets the destination be read early.
  const TableFormula channels[4] = {blue, green, red, KeepByte(blue.Shift)};
  const TableFormula colours[3] = {blue, green, red};
  const LaneFormula f = MakeLaneFormula(channels);
  const __m256i fourth = _mm256_set1_epi32(int32_t(0xFF000000u));
  return Dispatch(colours, [&]<Form F, Shifts S>() AVX2_TARGET {
    size_t i = HeadPixels(d, pixels);
    for (size_t h = 0; h < i; ++h)
      for (size_t c = 0; c < 3; ++c) d[4 * h + c] = ApplyTableFormula(colours[c], s[4 * h + c]);
    for (; i + 8 <= pixels; i += 8)
      Store(d + 4 * i, ApplyBytes<F, S>(f, _mm256_blendv_epi8(Load(s + 4 * i), Load(d + 4 * i), fourth)));
    return i;
  });
}

// A 256-entry byte table as two chains of eight 16-entry rows for the in-lane byte shuffle: row j
// of chain A is table row j XOR row j − 1 (row 0 itself), chain B the same for rows 8 to 15.
struct LookupRows {
  __m256i A[8], B[8];
};

AVX2_TARGET LookupRows MakeLookupRows(const uint8_t* table) {
  LookupRows rows;
  __m256i row[16];
  for (int j = 0; j < 16; ++j)
    row[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * j)));
  for (int j = 0; j < 8; ++j) {
    rows.A[j] = j == 0 ? row[0] : _mm256_xor_si256(row[j], row[j - 1]);
    rows.B[j] = j == 0 ? row[8] : _mm256_xor_si256(row[8 + j], row[7 + j]);
  }
  return rows;
}

// table[x] for 32 bytes. With z = x & 127, z − 16j keeps its top bit clear exactly for
// j ≤ z / 16, and the shuffle gives 0 for a byte whose top bit is set; so the XOR of the rows up
// to z / 16 is row z / 16 of its chain, at column z & 15. The top bit of x picks the chain.
AVX2_TARGET inline __m256i LookupBytes(const LookupRows& t, __m256i x) {
  __m256i z = _mm256_and_si256(x, _mm256_set1_epi8(127));
  __m256i a = _mm256_shuffle_epi8(t.A[0], z), b = _mm256_shuffle_epi8(t.B[0], z);
  for (int j = 1; j < 8; ++j) {
    z = _mm256_sub_epi8(z, _mm256_set1_epi8(16));
    a = _mm256_xor_si256(a, _mm256_shuffle_epi8(t.A[j], z));
    b = _mm256_xor_si256(b, _mm256_shuffle_epi8(t.B[j], z));
  }
  return _mm256_blendv_epi8(a, b, x);
}

AVX2_TARGET size_t MapBytesAvx2(uint8_t* d, const uint8_t* s, size_t n, const uint8_t* table) {
  const LookupRows t = MakeLookupRows(table);
  size_t j = HeadBytes(d, n);
  for (size_t h = 0; h < j; ++h) d[h] = table[s[h]];
  for (; j + 32 <= n; j += 32) Store(d + j, LookupBytes(t, Load(s + j)));
  return j;
}

// Adds 32 grey values (one 32-byte register) to blue, green and red of 32 pixels.
AVX2_TARGET inline void AddGreyQuads(uint8_t* d, __m256i grey) {
  // Grey byte p of a quarter goes to bytes 4p, 4p + 1, 4p + 2 of its pixel; the fourth stays 0.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1,  //
                                          4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
  const __m256i quarters[4] = {_mm256_permute4x64_epi64(grey, 0x00), _mm256_permute4x64_epi64(grey, 0x55),
                               _mm256_permute4x64_epi64(grey, 0xAA), _mm256_permute4x64_epi64(grey, 0xFF)};
  for (int q = 0; q < 4; ++q) {
    uint8_t* p = d + 32 * q;
    Store(p, _mm256_adds_epu8(Load(p), _mm256_shuffle_epi8(quarters[q], spread)));
  }
}

AVX2_TARGET size_t AddGreyAvx2(uint8_t* d, const uint8_t* grey, size_t pixels, const uint8_t* table) {
  size_t i = HeadPixels(d, pixels);
  for (size_t h = 0; h < i; ++h)
    for (size_t c = 0; c < 3; ++c) d[4 * h + c] = AddClampedByte(d[4 * h + c], table ? table[grey[h]] : grey[h]);
  if (!table) {
    for (; i + 32 <= pixels; i += 32) AddGreyQuads(d + 4 * i, Load(grey + i));
    return i;
  }
  const LookupRows t = MakeLookupRows(table);
  for (; i + 32 <= pixels; i += 32) AddGreyQuads(d + 4 * i, LookupBytes(t, Load(grey + i)));
  return i;
}

AVX2_TARGET size_t AddGreyComputedAvx2(uint8_t* d, const uint8_t* grey, size_t pixels, const TableFormula& formula) {
  const LaneFormula f = MakeLaneFormula(formula);
  const TableFormula all[3] = {formula, formula, formula};
  return Dispatch(all, [&]<Form F, Shifts S>() AVX2_TARGET {
    size_t i = HeadPixels(d, pixels);
    for (size_t h = 0; h < i; ++h)
      for (size_t c = 0; c < 3; ++c) d[4 * h + c] = AddClampedByte(d[4 * h + c], ApplyTableFormula(formula, grey[h]));
    for (; i + 32 <= pixels; i += 32) AddGreyQuads(d + 4 * i, ApplyBytes<F, S>(f, Load(grey + i)));
    return i;
  });
}

AVX2_TARGET size_t AddColoursAvx2(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t pixels) {
  size_t i = HeadPixels(d, pixels);
  for (size_t h = 0; h < i; ++h) {
    for (size_t c = 0; c < 3; ++c) d[4 * h + c] = AddClampedByte(a[4 * h + c], b[4 * h + c]);
    d[4 * h + 3] = a[4 * h + 3];
  }
  const __m256i colours = _mm256_set1_epi32(0x00FFFFFF);
  for (; i + 8 <= pixels; i += 8)
    Store(d + 4 * i, _mm256_adds_epu8(Load(a + 4 * i), _mm256_and_si256(Load(b + 4 * i), colours)));
  return i;
}

AVX2_TARGET size_t AddLightAvx2(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light) {
  const int* entries = reinterpret_cast<const int*>(light);
  size_t i = HeadPixels(d, pixels);
  for (size_t h = 0; h < i; ++h)
    for (size_t c = 0; c < 3; ++c) d[4 * h + c] = AddClampedByte(d[4 * h + c], light[4 * index[h] + c]);
  // Eight pixels through one gather of their entries, the masked form with a zero start value:
  // no register is left undefined.
  const auto gathered = [&](size_t at) AVX2_TARGET {
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(index + at)));
    const __m256i colours = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), entries, lanes, _mm256_set1_epi32(-1), 4);
    Store(d + 4 * at, _mm256_adds_epu8(Load(d + 4 * at), colours));
  };
  // A run of 32 equal indices (the black around a wireframe's lines) adds one colour to all 32
  // pixels without the gathers, which cost the most on processors that split them into loads; a
  // black run adds nothing and leaves its pixels untouched.
  for (; i + 32 <= pixels; i += 32) {
    const __m256i run = Load(index + i);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(run, _mm256_set1_epi8(char(index[i])))) == -1) {
      if (entries[index[i]] == 0) continue;
      const __m256i colour = _mm256_set1_epi32(entries[index[i]]);
      for (size_t q = 0; q < 32; q += 8) Store(d + 4 * (i + q), _mm256_adds_epu8(Load(d + 4 * (i + q)), colour));
    } else {
      for (size_t q = 0; q < 32; q += 8) gathered(i + q);
    }
  }
  for (; i + 8 <= pixels; i += 8) gathered(i);
  return i;
}

// One block line of the warp: the eight source positions u + k du, v + k dv at once; the pixels
// inside the area are gathered, the others are zero.
struct WarpLine {
  const uint8_t* Pixels;
  __m256i Steps, Columns, Lines, Pitch;

  AVX2_TARGET void operator()(uint8_t* out, int32_t u, int32_t v, int32_t du, int32_t dv) const {
    const __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(Steps, _mm256_set1_epi32(du)));
    const __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(Steps, _mm256_set1_epi32(dv)));
    const __m256i col = _mm256_srai_epi32(uu, 8), line = _mm256_srai_epi32(vv, 8);
    // 0 ≤ col < Columns and 0 ≤ line < Lines, both limits below 2^31.
    const __m256i minus = _mm256_set1_epi32(-1);
    const __m256i inside =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(col, minus), _mm256_cmpgt_epi32(Columns, col)),
                         _mm256_and_si256(_mm256_cmpgt_epi32(line, minus), _mm256_cmpgt_epi32(Lines, line)));
    // Outside pixels are not read: their offsets are masked to 0 and their lanes stay zero.
    const __m256i offset =
        _mm256_and_si256(inside, _mm256_add_epi32(_mm256_mullo_epi32(line, Pitch), _mm256_slli_epi32(col, 2)));
    const __m256i pixels = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(Pixels),
                                                       offset, inside, 1);
    Store(out, pixels);
  }
};

AVX2_TARGET void FillWarpBlocksAvx2(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid) {
  WarpLine line{area.Pixels, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int32_t(area.Columns)),
                _mm256_set1_epi32(int32_t(area.Lines)), _mm256_set1_epi32(int32_t(area.Pitch))};
  ForEachBlockLine(pixels, pitch, grid, line);
}

// The whole passes: the loops above where they fit, the Portable entries for the rest.
const EffectKernels& Rest = PortableEffectKernels;

// A table with an exact formula is computed, any other looked up with the row shuffles.
void MapBytesPass(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table) {
  const TableFormula& f = table.Formula();
  const size_t j = f.Exact ? MapBytesComputedAvx2(d, s, n, f) : MapBytesAvx2(d, s, n, table.data());
  Rest.MapBytes(d + j, s + j, n - j, table);
}

// Three computed formulas, or the plain lookups: three lookups of row shuffles cost more.
void MapChannelsPass(uint8_t* d, const uint8_t* s, size_t pixels, const ByteTable& blue, const ByteTable& green,
                     const ByteTable& red) {
  const bool computed = blue.Formula().Exact && green.Formula().Exact && red.Formula().Exact;
  const size_t i = computed ? MapChannelsComputedAvx2(d, s, pixels, blue.Formula(), green.Formula(), red.Formula()) : 0;
  Rest.MapChannels(d + 4 * i, s + 4 * i, pixels - i, blue, green, red);
}

void AddMappedGreyPass(uint8_t* d, const uint8_t* grey, size_t pixels, const ByteTable& ramp) {
  const TableFormula& f = ramp.Formula();
  const size_t i = f.Exact ? AddGreyComputedAvx2(d, grey, pixels, f) : AddGreyAvx2(d, grey, pixels, ramp.data());
  Rest.AddMappedGrey(d + 4 * i, grey + i, pixels - i, ramp);
}

}  // namespace

const EffectKernels Avx2EffectKernels = {
    .CombineTrail = CombineTrailWith<CombineTrailAvx2>,
    .MapBytes = MapBytesPass,
    .MapChannels = MapChannelsPass,
    .AddColours = AddColoursWith<AddColoursAvx2>,
    .AddLight = AddLightWith<AddLightAvx2>,
    .AddGrey = AddGreyWith<AddGreyAvx2>,
    .AddMappedGrey = AddMappedGreyPass,
    .FillWarpBlocks = FillWarpBlocksWith<FillWarpBlocksAvx2>,
};

#endif
