// 3d/render.cpp: vertex pass, back-face test, near-plane cut, clipped lines of 3 × 3 glow dots.
#include "3d/render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "3d/bytes.h"
#include "3d/wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVID_RENDER_AVX512 1
const bool RenderAvx512Available = ProcessorHasAvx512(false);
#else
const bool RenderAvx512Available = false;
#endif
bool RenderAvx512 = RenderAvx512Available;

namespace {
constexpr double FocalFactor = 256.0;
constexpr float NearPlane = 1.0f;

// An 8-bit surface whose block holds Height lines of Pitch bytes, each at least Width long.
bool UsableGlowTarget(const Surface& s) {
  return s.Depth == 8 && s.Width >= 3 && s.Height >= 3 && s.Pixels.Data &&
         s.Pitch >= uint32_t(s.Width) && uint64_t(s.Pitch) * uint32_t(s.Height) <= s.Pixels.Size;
}

inline void AddOuter(uint8_t& b, int k) {
  int v = b + k;
  b = uint8_t(v > 255 ? 255 : v);
}

// The centre of a dot: k twice, each time topping out at 254.
inline int CentreLight(int v, int k) {
  v += k;
  if (v > 255) v = 254;
  v += k;
  if (v > 255) v = 254;
  return v;
}

// The dot at c; rows Stride bytes apart (320 on the show's surface: offsets −321 … +321).
inline void GlowAt(uint8_t* c, ptrdiff_t stride, int k) {
  AddOuter(c[-stride - 1], k);
  AddOuter(c[-stride], k);
  AddOuter(c[-stride + 1], k);
  AddOuter(c[-1], k);
  c[0] = uint8_t(CentreLight(c[0], k));
  AddOuter(c[1], k);
  AddOuter(c[stride - 1], k);
  AddOuter(c[stride], k);
  AddOuter(c[stride + 1], k);
}

// Sixteen bytes at a time in the compilers' generic vectors (SSE2 on x86-64, SIMD128 in the
// browser build, plain bytes where there are none).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 AddSat16(Bytes16 a, Bytes16 b) {
#if defined(__SSE2__)
  return Bytes16(_mm_adds_epu8(__m128i(a), __m128i(b)));  // one instruction for the three below
#else
  const Bytes16 room = ~a;
  return a + (b < room ? b : room);
#endif
}

inline Bytes16 Splat16(int v) {
  const uint8_t b = uint8_t(v);
  return Bytes16{b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b};
}

// The centre rule for intensity k on sixteen lanes, in one step: a byte v becomes v + 2k where
// that is at most 255, and otherwise 254, or v itself for k = 1 (v is 254 or 255 then).
struct CentreRule {
  int K;
  Bytes16 Add;    // k
  Bytes16 Room;   // 255 − 2k: the largest v that takes the whole 2k
  Bytes16 Fits;   // all ones where 2k ≤ 255, so that any v can
  Bytes16 Top;    // 255 for k = 1, otherwise 254
};
CentreRule MakeCentreRule(int k) {
  return CentreRule{k, Splat16(k), Splat16(std::max(0, 255 - 2 * k)), Splat16(2 * k <= 255 ? 0xFF : 0),
                    Splat16(k == 1 ? 255 : 254)};
}

// CentreLight on every lane.
inline Bytes16 CentreLight16(Bytes16 v, const CentreRule& rule) {
  const Bytes16 whole = AddSat16(AddSat16(v, rule.Add), rule.Add);
#if defined(__SSE2__)
  const __m128i x = __m128i(v);
  const Bytes16 fits = Bytes16(_mm_cmpeq_epi8(_mm_min_epu8(x, __m128i(rule.Room)), x)) & rule.Fits;
  const Bytes16 over = Bytes16(_mm_min_epu8(_mm_max_epu8(x, _mm_set1_epi8(char(254))), __m128i(rule.Top)));
#else
  const Bytes16 fits = Bytes16(v <= rule.Room) & rule.Fits;
  const Bytes16 high = v > Splat16(254) ? v : Splat16(254);
  const Bytes16 over = high < rule.Top ? high : rule.Top;
#endif
  return (whole & fits) | (over & ~fits);
}

// amount added to the 16 bytes from p, saturating, then the centre rule on the lanes of
// centre; a block that would pass the end of the pixels is done byte by byte up to it (Checked:
// told apart here; otherwise the caller knows the block ends before the pixels do).
template <bool Checked>
inline void AddBlockWithCentre(uint8_t* p, const uint8_t* end, Bytes16 amount, Bytes16 centre, const CentreRule& rule) {
  if (!Checked || end - p >= 16) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    v = AddSat16(v, amount);
    v = (CentreLight16(v, rule) & centre) | (v & ~centre);
    std::memcpy(p, &v, sizeof v);
  } else {
    for (int j = 0; j < 16 && p + j < end; ++j) {
      const int v = std::min(p[j] + amount[j], 255);
      p[j] = uint8_t(centre[j] ? CentreLight(v, rule.K) : v);
    }
  }
}

// amount added to the 16 bytes from p, saturating; a block that would pass the end of the
// pixels is added byte by byte up to it (Checked as above).
template <bool Checked>
inline void AddBlock(uint8_t* p, const uint8_t* end, Bytes16 amount) {
  if (!Checked || end - p >= 16) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    v = AddSat16(v, amount);
    std::memcpy(p, &v, sizeof v);
  } else {
    for (int j = 0; j < 16 && p + j < end; ++j) p[j] = uint8_t(std::min(p[j] + amount[j], 255));
  }
}

// How a line's light adds up. A byte of the line gets k from every dot whose 3 × 3 block
// covers it, in the order of the dots, the centre rule for its own dot's centre. Those
// additions saturate at 255 and so come to the byte plus n · k, saturated, in any order: a
// centre's 254 becomes 255 again with the k of the dot after it. Only the last dot's centre
// has no dot after it. So the line is added as blocks of n · k, each byte once, the last
// centre's own two left out; that centre then takes them by the centre rule.
//
// The blocks for intensity k: runs of dots on one row (lines at most 45° steep) and rows of one
// dot (steeper lines).
struct GlowShares {
  static constexpr int LongestRun = 14;  // a run with the columns on either side fits in 16
  // A run of L dots from the column before it: the rows beside it, its own row, and its own
  // row when it ends the line.
  Bytes16 Beside[LongestRun + 1], Along[LongestRun + 1], AlongLast[LongestRun + 1];
  // The row of a dot, from two columns before it ([0]: the line goes left, [1]: right): the
  // first ([step out]), one between ([step in][step out]), the last ([step in]).
  Bytes16 First[2][2], Between[2][2][2], Last[2][2];
  // A dot's row before or after a steep line, from the column before it.
  Bytes16 Cap;
  CentreRule Centre;
  // 0xFF at byte 16: a block from 16 − j has lane j alone set.
  uint8_t OneLane[32];
  // Beside, Along and AlongLast after 16 zero bytes: a block from 16 − j is the run's j columns
  // further on.
  uint8_t Later[3][LongestRun + 1][32];
};

int Share(int n, int k) { return std::min(n * k, 255); }

// The shares of a line drawn `times` (1 or 2) times in a row: every count `times` over, and
// the last centre's block also takes the earlier drawings' own two for that centre (the centre
// rule runs once, for the last drawing).
void MakeGlowShares(GlowShares& g, int k, int times = 1) {
  auto share = [&](int n) { return uint8_t(Share(n * times, k)); };
  auto lastCentre = [&](int n) { return uint8_t(Share(n * times + 2 * (times - 1), k)); };
  for (int run = 1; run <= GlowShares::LongestRun; ++run) {
    Bytes16 beside{}, along{};
    for (int u = 0; u <= run + 1; ++u) {
      const int n = std::min({u + 1, run + 2 - u, 3, run});
      beside[u] = share(n);
      along[u] = share(n + (u >= 1 && u <= run));
    }
    g.Beside[run] = beside;
    g.Along[run] = along;
    along[run] = lastCentre(run >= 2 ? 1 : 0);  // the last centre: its neighbour's k alone
    g.AlongLast[run] = along;
    const Bytes16* kinds[3] = {&g.Beside[run], &g.Along[run], &g.AlongLast[run]};
    for (int kind = 0; kind < 3; ++kind) {
      std::memset(g.Later[kind][run], 0, 16);
      std::memcpy(g.Later[kind][run] + 16, kinds[kind], 16);
    }
  }
  g.Cap = Bytes16{share(1), share(1), share(1)};
  g.Centre = MakeCentreRule(k);
  std::memset(g.OneLane, 0, sizeof g.OneLane);
  g.OneLane[16] = 0xFF;
  for (int right = 0; right <= 1; ++right) {
    // dots at offsets −2 … +2 along the line's direction; the middle one the last centre or not
    auto row = [&](int m2, int m1, int z, int p1, int p2, bool last) {
      Bytes16 v{};
      const int counts[5] = {m2, m1, z, p1, p2};
      for (int o = -2; o <= 2; ++o) v[2 + (right ? o : -o)] = share(counts[o + 2]);
      if (last) v[2] = lastCentre(z);
      return v;
    };
    for (int in = 0; in <= 1; ++in) {
      for (int out = 0; out <= 1; ++out) g.Between[right][in][out] = row(in, out ? 2 : 3, 4, in ? 2 : 3, out, false);
      g.Last[right][in] = row(in, 2, 1, in ? 1 : 2, 0, true);  // the centre: its neighbour's k alone
    }
    for (int out = 0; out <= 1; ++out) g.First[right][out] = row(0, out ? 1 : 2, 3, 2, out, false);
  }
}

// With dMajor = a · flat + b: the first run's flat steps, ⌈(dMajor − flat) / flat⌉, and the
// fewer of the two counts after a step, ⌈(2 dMajor − 2 flat + 1) / flat⌉, none below 0; a
// level line (flat 0) is one run of its n steps.
struct RunSteps {
  int32_t Flats, Fewest;
};
constexpr RunSteps FirstRunSteps(int32_t n, int32_t dMajor, int32_t flat) {
  if (flat == 0) return RunSteps{n, 0};
  const int32_t a = dMajor / flat, b = dMajor % flat;
  return RunSteps{std::max(0, a - 1 + (b > 0)), std::max(0, 2 * a - 2 + (2 * b + 1 > flat ? 2 : 1))};
}

// A line at most 45° steep from c, its dots n + 1 columns in a row, the row moving by ystep
// (± pitch) on the decision value's steps: its runs in pieces of at most LongestRun, the last
// centre by the centre rule in the last piece's block. A run's length comes from the decision
// value at its start: after a step that value lies in [up, up + flat), where the flat steps up
// to the next step are one of two counts, told apart by one comparison (the first run divides).
template <bool Checked>
void GlowRuns(uint8_t* c, ptrdiff_t ystep, const uint8_t* end, int32_t n, int32_t dMajor, int32_t dMinor,
              const GlowShares& g) {
  const int32_t up = 2 * (dMinor - dMajor), flat = 2 * dMinor;
  int32_t d = 2 * dMinor - dMajor;
  auto [flats, fewest] = FirstRunSteps(n, dMajor, flat);
  auto piece = [&](uint8_t* start, int32_t run, const Bytes16& along) {
    AddBlock<Checked>(start - ystep, end, g.Beside[run]);
    AddBlock<Checked>(start, end, along);
    AddBlock<Checked>(start + ystep, end, g.Beside[run]);
  };
  uint8_t* start = c - 1;  // the column before the run's first dot
  for (int32_t dot = 0;;) {
    const bool last = dot + flats >= n;
    int32_t run = last ? n + 1 - dot : flats + 1;
    for (; run > GlowShares::LongestRun; run -= GlowShares::LongestRun, start += GlowShares::LongestRun)
      piece(start, GlowShares::LongestRun, g.Along[GlowShares::LongestRun]);
    if (last) {
      Bytes16 centre;
      std::memcpy(&centre, g.OneLane + 16 - run, sizeof centre);
      AddBlock<Checked>(start - ystep, end, g.Beside[run]);
      AddBlockWithCentre<Checked>(start, end, g.AlongLast[run], centre, g.Centre);
      AddBlock<Checked>(start + ystep, end, g.Beside[run]);
      return;
    }
    piece(start, run, g.Along[run]);
    start += run + ystep;
    dot += flats + 1;
    d += flats * flat + up;
    flats = fewest + (d + fewest * flat < 0);
  }
}

// GlowRuns for a line of at most ShortRunsColumns columns after its first: every row's block
// starts at the column before the first dot, so the runs' shares are added up in three
// registers (the rows before, of and after the current run) and each row of the pixels is added
// to once, instead of three blocks a run whose loads overlap the run before's stores. The last
// centre's row takes the centre rule after all its shares. The first run's counts come from a
// table instead of a division.
constexpr int32_t ShortRunsColumns = 13;
struct ShortRunTable {
  RunSteps First[ShortRunsColumns + 1][ShortRunsColumns + 1];  // [columns after the first][rows]
};
constexpr ShortRunTable MakeShortRunTable() {
  ShortRunTable t{};
  for (int32_t n = 0; n <= ShortRunsColumns; ++n)
    for (int32_t rows = 0; rows <= n; ++rows) t.First[n][rows] = FirstRunSteps(n, n, 2 * rows);
  return t;
}
constexpr ShortRunTable ShortRuns = MakeShortRunTable();

template <bool Checked>
void GlowShortRuns(uint8_t* c, ptrdiff_t ystep, const uint8_t* end, int32_t n, int32_t dMinor, const GlowShares& g) {
  const int32_t up = 2 * (dMinor - n), flat = 2 * dMinor;
  int32_t d = 2 * dMinor - n;
  auto [flats, fewest] = ShortRuns.First[n][dMinor];
  auto later = [&](int kind, int32_t run, int32_t offset) {
    Bytes16 v;
    std::memcpy(&v, g.Later[kind][run] + 16 - offset, sizeof v);
    return v;
  };
  // A row is complete once the runs have moved one row past it.
  Bytes16 before{}, own{}, after{};
  uint8_t* p = c - 1 - ystep;
  int32_t offset = 0;
  for (int32_t dot = 0;;) {
    const bool last = dot + flats >= n;
    const int32_t run = last ? n + 1 - dot : flats + 1;
    const Bytes16 beside = later(0, run, offset);
    before = AddSat16(before, beside);
    own = AddSat16(own, later(last ? 2 : 1, run, offset));
    after = AddSat16(after, beside);
    if (last) {
      Bytes16 centre;
      std::memcpy(&centre, g.OneLane + 16 - (offset + run), sizeof centre);
      AddBlock<Checked>(p, end, before);
      AddBlockWithCentre<Checked>(p + ystep, end, own, centre, g.Centre);
      AddBlock<Checked>(p + 2 * ystep, end, after);
      return;
    }
    AddBlock<Checked>(p, end, before);
    p += ystep;
    before = own;
    own = after;
    after = Bytes16{};
    offset += run;
    dot += flats + 1;
    d += flats * flat + up;
    flats = fewest + (d + fewest * flat < 0);
  }
}

// A line steeper than 45° from c, one dot a row for n + 1 rows, moving by xstep (± 1) on the
// decision value's steps: the rows before the first dot and after the last, and each row of a
// dot from two columns before it, one block each; the last centre by the centre rule in its
// row's block. The column's moves follow no pattern the processor could foretell: they are
// worked out with a mask, not a branch.
template <bool Checked>
void GlowStack(uint8_t* c, ptrdiff_t pitch, ptrdiff_t xstep, const uint8_t* end, int32_t n, int32_t dMinor,
               const GlowShares& g) {
  const int right = xstep > 0;
  int32_t d = 2 * dMinor - n;
  const int32_t up = 2 * (dMinor - n), flat = 2 * dMinor;
  const Bytes16(*between)[2] = g.Between[right];
  AddBlock<Checked>(c - pitch - 1, end, g.Cap);
  int in = d >= 0;  // the step out of the first row is the step into the second
  d = in ? d + up : d + flat;
  AddBlock<Checked>(c - 2, end, g.First[right][in]);
  c += pitch + (xstep & -ptrdiff_t(in));
  for (int32_t i = 1; i < n; ++i) {
    const int out = d >= 0;
    d = out ? d + up : d + flat;
    AddBlock<Checked>(c - 2, end, between[in][out]);
    c += pitch + (xstep & -ptrdiff_t(out));
    in = out;
  }
  Bytes16 centre;
  std::memcpy(&centre, g.OneLane + 14, sizeof centre);
  AddBlockWithCentre<Checked>(c - 2, end, g.Last[right][in], centre, g.Centre);
  AddBlock<Checked>(c + pitch - 1, end, g.Cap);
}

// The dots of a clipped line (both ends inside the window), walked from the end with the
// smaller major coordinate: x for lines at most 45° steep, y for steeper ones. No block of a
// line reaches past its lowest row's block from its right end's column + 15, so a line whose
// that block ends before the pixels do (all but lines along the last rows) is drawn without
// the blocks' end tests.
template <bool Checked>
void LineDotsIn(uint8_t* pixels, ptrdiff_t pitch, const uint8_t* end, const GlowShares& g, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, int32_t adx, int32_t ady) {
  if (ady <= adx) {
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    uint8_t* c = pixels + ptrdiff_t(y1) * pitch + x1;
    if (adx <= ShortRunsColumns)
      GlowShortRuns<Checked>(c, y1 < y2 ? pitch : -pitch, end, adx, ady, g);
    else
      GlowRuns<Checked>(c, y1 < y2 ? pitch : -pitch, end, adx, adx, ady, g);
  } else {
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    GlowStack<Checked>(pixels + ptrdiff_t(y1) * pitch + x1, pitch, x1 < x2 ? 1 : -1, end, ady, adx, g);
  }
}

void LineDots(uint8_t* pixels, ptrdiff_t pitch, const uint8_t* end, const GlowShares& g, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2) {
  const int32_t adx = std::abs(x1 - x2), ady = std::abs(y1 - y2);
  if (adx == 0 && ady == 0) return;
  const ptrdiff_t lastBlockEnd = ptrdiff_t(std::max(y1, y2) + 1) * pitch + std::max(x1, x2) + 16;
  if (lastBlockEnd <= end - pixels)
    LineDotsIn<false>(pixels, pitch, end, g, x1, y1, x2, y2, adx, ady);
  else
    LineDotsIn<true>(pixels, pitch, end, g, x1, y1, x2, y2, adx, ady);
}

// A line on a usable target: the end points tested against the show's screen, then clipped.
void ClippedLine(Surface& target, const GlowShares& g, int32_t x1, int32_t y1, int32_t x2,
                 int32_t y2) {
  if ((x1 < 0 && x2 < 0) || (x1 > 319 && x2 > 319) || (y1 < 0 && y2 < 0) || (y1 > 199 && y2 > 199)) return;
  const int32_t right = target.Width - 2, bottom = target.Height - 2;
  auto inside = [&](int32_t x, int32_t y) { return x >= 1 && x <= right && y >= 1 && y <= bottom; };
  if (!(inside(x1, y1) && inside(x2, y2)) && !ClipSegment(x1, y1, x2, y2, target)) return;  // most are inside
  uint8_t* pixels = target.Pixels.Data;
  const uint8_t* end = pixels + size_t(target.Pitch) * uint32_t(target.Height);
  LineDots(pixels, ptrdiff_t(target.Pitch), end, g, x1, y1, x2, y2);
}

ViewEntry LoadEntry(const MeshRecord& mesh, uint32_t j) {
  ViewEntry e;
  std::memcpy(&e, mesh.ViewBuffer.Data + 24 * size_t(j), sizeof e);
  return e;
}

Vec3 LoadVertex(const MeshRecord& mesh, uint32_t j) {
  const uint8_t* p = mesh.VertexBlock.Data + 2 + 12 * size_t(j);
  return Vec3{ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8)};
}

// Where ClipNear puts a vertex in front of the near plane, rounded: the end point of each of
// its edges that needs no cut, worked out once per vertex for the mesh being drawn; and
// whether that end lies inside the window (0 for a vertex on or behind the plane). Vertex
// numbers are 16-bit. RenderScene is therefore not to be run on two threads at once.
struct LineEnd {
  int32_t X, Y;
};
LineEnd LineEnds[65536];
uint8_t EndInside[65536];

// The window a line's ends must lie in to be drawn without a clip: 1 … Right, 1 … Bottom.
struct Window {
  int32_t Right, Bottom;
};

LineEnd ProjectEnd(float x, float y, float z) {
  return LineEnd{RoundCoordinate(float(160.0 - FocalFactor * x / z)),
                 RoundCoordinate(float(100.0 - FocalFactor * y / z))};
}

// One vertex: into camera space, onto the screen, and its line end when in front of the plane.
inline void VertexAt(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, uint32_t j) {
  Vec3 p = TransformPoint(m, VecSub(LoadVertex(mesh, j), origin));
  ViewEntry e{p.x, p.y, p.z, RoundCoordinate(FocalFactor * p.x / p.z) + 160,
              RoundCoordinate(FocalFactor * p.y / p.z) + 100, RoundCoordinate(p.z)};
  std::memcpy(mesh.ViewBuffer.Data + 24 * size_t(j), &e, sizeof e);
  EndInside[j] = 0;
  if (p.z > NearPlane) {
    const LineEnd end = ProjectEnd(p.x, p.y, p.z);
    LineEnds[j] = end;
    EndInside[j] = end.X >= 1 && end.X <= w.Right && end.Y >= 1 && end.Y <= w.Bottom;
  }
}

#if CORVID_RENDER_AVX512
// One row of TransformPoint on eight lanes: ((m0 x + m1 y) + m2 z) + m3, then to float.
__attribute__((target("avx512f"))) inline __m256 TransformRow8(const __m512d* row, __m512d x, __m512d y, __m512d z) {
  __m512d t = _mm512_mul_pd(row[0], x);
  t = _mm512_add_pd(t, _mm512_mul_pd(row[1], y));
  t = _mm512_add_pd(t, _mm512_mul_pd(row[2], z));
  return Narrow8(_mm512_add_pd(t, row[3]));
}

// The low eight of sixteen float lanes.
__attribute__((target("avx512f"))) inline __m256 Low8(__m512 v) {
  return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(v), 0));
}

// Two vectors of eight 32-bit lanes as one of sixteen, the first in the low half.
__attribute__((target("avx512f"))) inline __m512i Join8(__m256i low, __m256i high) {
  return _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), low, 0), high, 1);
}

// Where the 48 values of eight view entries (six fields each) come from, for the three vectors
// of sixteen that hold them in memory order: from the fields x|y and z|screen x
// (Pick2, lanes 0 … 31 of the pair) or from screen y|depth (PickLast, under its mask).
struct EntryPermutes {
  alignas(64) int32_t Pick2[3][16];
  alignas(64) int32_t PickLast[3][16];
  uint16_t LastMask[3];
};
constexpr EntryPermutes MakeEntryPermutes() {
  EntryPermutes p{};
  for (int k = 0; k < 48; ++k) {
    const int entry = k / 6, field = k % 6, v = k / 16, lane = k % 16;
    if (field < 4) {
      p.Pick2[v][lane] = (field / 2) * 16 + (field % 2) * 8 + entry;
    } else {
      p.PickLast[v][lane] = (field - 4) * 8 + entry;
      p.LastMask[v] = uint16_t(p.LastMask[v] | 1u << lane);
    }
  }
  return p;
}
constexpr EntryPermutes EntryOrder = MakeEntryPermutes();

// VertexAt for eight vertices a step, the same double operations in the same order on each
// lane (no fused multiply-adds).
__attribute__((target("avx512f"))) void VertexPassWide(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w) {
  const uint32_t count = MeshVertexCount(mesh);
  const __m512i pickX = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0), one = _mm512_set1_epi32(1);
  const __m512i pickY = _mm512_add_epi32(pickX, one), pickZ = _mm512_add_epi32(pickY, one);
  const __m512d ox = _mm512_set1_pd(origin.x), oy = _mm512_set1_pd(origin.y), oz = _mm512_set1_pd(origin.z);
  __m512d row[12];
  for (int i = 0; i < 12; ++i) row[i] = _mm512_set1_pd(m.M[i]);
  const __m512d focal = _mm512_set1_pd(FocalFactor), cx = _mm512_set1_pd(160.0), cy = _mm512_set1_pd(100.0);
  const __m256i sx = _mm256_set1_epi32(160), sy = _mm256_set1_epi32(100);
  const __m512i right = _mm512_set1_epi32(w.Right), bottom = _mm512_set1_epi32(w.Bottom), zero = _mm512_setzero_si512();
  const __m512d near = _mm512_set1_pd(NearPlane);
  __m512i pick2[3], pickLast[3];
  for (int v = 0; v < 3; ++v) {
    pick2[v] = _mm512_load_si512(EntryOrder.Pick2[v]);
    pickLast[v] = _mm512_load_si512(EntryOrder.PickLast[v]);
  }
  const __m512i endOrder = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  // The first `bits` of sixteen lanes.
  auto lowLanes = [](uint32_t bits) { return __mmask16(bits >= 16 ? 0xFFFF : (1u << bits) - 1); };
  // Eight vertices a step, the last step the ones left: masked loads and stores, the same
  // arithmetic on the lanes in use.
  for (uint32_t j = 0; j < count; j += 8) {
    const uint32_t lanes = std::min(8u, count - j), floats = 3 * lanes, fields = 6 * lanes;
    const float* v = reinterpret_cast<const float*>(mesh.VertexBlock.Data + 2 + 12 * size_t(j));
    const __m512 first = _mm512_maskz_loadu_ps(lowLanes(floats), v);
    const __m512 rest = _mm512_maskz_loadu_ps(lowLanes(floats > 16 ? floats - 16 : 0), v + 16);
    const __m256 fx = Low8(_mm512_permutex2var_ps(first, pickX, rest)), fy = Low8(_mm512_permutex2var_ps(first, pickY, rest)),
                 fz = Low8(_mm512_permutex2var_ps(first, pickZ, rest));
    const __m512d x = ThroughFloat8(_mm512_sub_pd(Widen8(fx), ox)), y = ThroughFloat8(_mm512_sub_pd(Widen8(fy), oy)),
                  z = ThroughFloat8(_mm512_sub_pd(Widen8(fz), oz));
    const __m256 px = TransformRow8(row, x, y, z), py = TransformRow8(row + 4, x, y, z),
                 pz = TransformRow8(row + 8, x, y, z);
    const __m512d dx = Widen8(px), dy = Widen8(py), dz = Widen8(pz);
    const __m512d qx = _mm512_div_pd(_mm512_mul_pd(focal, dx), dz), qy = _mm512_div_pd(_mm512_mul_pd(focal, dy), dz);
    // The entries in memory order, three whole vectors: six small writes an entry would be
    // read back whole right after, which the processor cannot forward.
    const __m512i xy = Join8(_mm256_castps_si256(px), _mm256_castps_si256(py));
    const __m512i zs = Join8(_mm256_castps_si256(pz), _mm256_add_epi32(RoundCoordinate8(qx), sx));
    const __m512i last = Join8(_mm256_add_epi32(RoundCoordinate8(qy), sy), RoundCoordinate8(dz));
    uint8_t* entries = mesh.ViewBuffer.Data + 24 * size_t(j);
    for (uint32_t k = 0; k < 3; ++k) {
      const __m512i two = _mm512_permutex2var_epi32(xy, pick2[k], zs);
      _mm512_mask_storeu_epi32(entries + 64 * k, lowLanes(fields > 16 * k ? fields - 16 * k : 0),
                               _mm512_mask_permutexvar_epi32(two, EntryOrder.LastMask[k], pickLast[k], last));
    }
    // The line ends of the vertices in front of the plane, and which of them lie inside.
    const __m256i ex = RoundCoordinate8(ThroughFloat8(_mm512_sub_pd(cx, qx)));
    const __m256i ey = RoundCoordinate8(ThroughFloat8(_mm512_sub_pd(cy, qy)));
    const __mmask8 front = _mm512_cmp_pd_mask(dz, near, _CMP_GT_OQ) & __mmask8(lowLanes(lanes));
    const __m512i ex16 = Join8(ex, _mm256_setzero_si256()), ey16 = Join8(ey, _mm256_setzero_si256());
    _mm512_mask_storeu_epi64(LineEnds + j, front, _mm512_permutex2var_epi32(ex16, endOrder, ey16));
    const __mmask8 inside = front & __mmask8(_mm512_cmpgt_epi32_mask(ex16, zero) & _mm512_cmple_epi32_mask(ex16, right) &
                                             _mm512_cmpgt_epi32_mask(ey16, zero) & _mm512_cmple_epi32_mask(ey16, bottom));
    alignas(16) uint8_t flags[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(flags),
                    _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_set1_epi32(inside, 1)));
    if (lanes == 8)
      std::memcpy(EndInside + j, flags, 8);
    else
      for (uint32_t i = 0; i < lanes; ++i) EndInside[j + i] = flags[i];
  }
}
#endif

void VertexPass(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w) {
#if CORVID_RENDER_AVX512
  if (RenderAvx512) return VertexPassWide(mesh, m, origin, w);
#endif
  const uint32_t count = MeshVertexCount(mesh);
  for (uint32_t j = 0; j < count; ++j) VertexAt(mesh, m, origin, w, j);
}

void DrawEdge(Surface& target, const GlowShares& g, const ViewEntry& a, const ViewEntry& b,
              uint32_t ia, uint32_t ib) {
  int32_t x1, y1, x2, y2;
  if (a.Z > NearPlane && b.Z > NearPlane) {
    x1 = LineEnds[ia].X, y1 = LineEnds[ia].Y, x2 = LineEnds[ib].X, y2 = LineEnds[ib].Y;
  } else {
    if (!(a.Z > NearPlane) && !(b.Z > NearPlane)) return;
    ScreenSegment s = ClipNear(Vec3{a.X, a.Y, a.Z}, Vec3{b.X, b.Y, b.Z});
    x1 = RoundCoordinate(s.X1), y1 = RoundCoordinate(s.Y1);
    x2 = RoundCoordinate(s.X2), y2 = RoundCoordinate(s.Y2);
  }
  ClippedLine(target, g, x1, y1, x2, y2);
}

// An edge that two faces of a mesh draw from the same two screen end points, both inside the
// window, is drawn once, where the second face draws it, with the shares of a line drawn twice
// in a row. The same bytes come out: a byte's value after its additions depends only on their
// sum and on the last one (a centre's 254 or a saturated 255), and the later drawing keeps the
// last addition of every byte it touches. An edge met more often goes in pairs the same way
// (the second with the first, the fourth with the third). The edges of a mesh's front faces
// are listed first, each pair found in a table keyed by the two vertex numbers; a mesh with
// more edges than the list holds is drawn in batches of it, whose edges met in two batches are
// drawn twice as before.
enum EdgeKind : uint8_t {
  EdgeOnce,     // drawn as it is
  EdgeTwice,    // drawn with the shares of two drawings, for the one before it in its pair
  EdgeSkipped,  // drawn by the later one of its pair
  EdgeCut,      // an end behind the near plane or outside the window: cut and clipped
};
struct ListedEdge {
  uint16_t A, B;
  EdgeKind Kind;
};
// A slot of the table: the key (the two vertex numbers) in bits 0 … 31, the batch's stamp in
// 32 … 52, the list place of the key's last edge in 53 … 62, and in bit 63 whether that edge
// waits for a second one of its pair. A slot of an older stamp is empty.
constexpr int EdgeListSize = 1024, EdgeTableBits = 11, StampBits = 21;
constexpr uint64_t KeyAndStamp = (uint64_t(1) << (32 + StampBits)) - 1;
ListedEdge EdgeList[EdgeListSize];
uint64_t EdgeTable[1 << EdgeTableBits];
uint64_t EdgeStamp = 1;  // the table starts at stamp 0: empty

void NewEdgeBatch() {
  if (++EdgeStamp == uint64_t(1) << StampBits) {  // the stamps came round: no slot may look filled
    std::memset(EdgeTable, 0, sizeof EdgeTable);
    EdgeStamp = 1;
  }
}

// Lists the edge from a to b at place `listed`. The edge's kind and its pair's are set without a
// branch: whether it is the second of a pair follows no pattern.
void ListEdge(uint32_t a, uint32_t b, int listed) {
  if (!(EndInside[a] & EndInside[b])) {
    EdgeList[listed] = ListedEdge{uint16_t(a), uint16_t(b), EdgeCut};
    return;
  }
  const uint32_t key = a < b ? (a << 16 | b) : (b << 16 | a);
  const uint64_t wanted = key | EdgeStamp << 32;
  uint32_t i = (key * 0x9E3779B1u) >> (32 - EdgeTableBits);
  // Past the slots of other keys of this batch (the table is at most half full).
  while (((EdgeTable[i] ^ wanted) & KeyAndStamp) - 1 < 0xFFFFFFFFu) i = (i + 1) & ((1u << EdgeTableBits) - 1);
  const uint64_t slot = EdgeTable[i];
  const bool second = ((slot ^ wanted) & KeyAndStamp) == 0 && (slot >> 63);
  const uint32_t first = uint32_t(slot >> (32 + StampBits)) & (EdgeListSize - 1);
  EdgeList[second ? first : listed].Kind = EdgeSkipped;
  EdgeList[listed] = ListedEdge{uint16_t(a), uint16_t(b), second ? EdgeTwice : EdgeOnce};
  EdgeTable[i] = wanted | uint64_t(listed) << (32 + StampBits) | uint64_t(!second) << 63;
}

void DrawListedEdges(const MeshRecord& mesh, Surface& target, const GlowShares& g, const GlowShares& twice,
                     int listed) {
  // The skipped ones out first: which they are follows no pattern either.
  int drawn = 0;
  for (int i = 0; i < listed; ++i) {
    const ListedEdge e = EdgeList[i];
    EdgeList[drawn] = e;
    drawn += e.Kind != EdgeSkipped;
  }
  uint8_t* pixels = target.Pixels.Data;
  const uint8_t* end = pixels + size_t(target.Pitch) * uint32_t(target.Height);
  const ptrdiff_t pitch = ptrdiff_t(target.Pitch);
  for (int i = 0; i < drawn; ++i) {
    const ListedEdge& e = EdgeList[i];
    if (e.Kind == EdgeCut) {
      DrawEdge(target, g, LoadEntry(mesh, e.A), LoadEntry(mesh, e.B), e.A, e.B);
      continue;
    }
    const LineEnd p = LineEnds[e.A], q = LineEnds[e.B];
    LineDots(pixels, pitch, end, e.Kind == EdgeTwice ? twice : g, p.X, p.Y, q.X, q.Y);
  }
  NewEdgeBatch();
}

// A face record as the mesh holds it: vertices a, b, c and the edge flags.
struct FaceRecord {
  uint16_t A, B, C, Flags;
};
static_assert(sizeof(FaceRecord) == 8);
FaceRecord LoadFace(const MeshRecord& mesh, uint32_t i) {
  const uint8_t* f = mesh.FaceBlock.Data + 2 + 8 * size_t(i);
  return FaceRecord{ReadU16LE(f), ReadU16LE(f + 2), ReadU16LE(f + 4), ReadU16LE(f + 6)};
}

// The front faces among faces first … first + count − 1, in order: the ones whose vertices the
// mesh has and that are not back faces. Room for count + 8.
uint32_t FrontFaces(const MeshRecord& mesh, uint32_t first, uint32_t count, FaceRecord* front) {
  const uint32_t vertices = MeshVertexCount(mesh);
  uint32_t n = 0;
  for (uint32_t i = first; i < first + count; ++i) {
    const FaceRecord f = LoadFace(mesh, i);
    if (f.A >= vertices || f.B >= vertices || f.C >= vertices) continue;  // names a vertex the mesh lacks
    const ViewEntry va = LoadEntry(mesh, f.A), vb = LoadEntry(mesh, f.B), vc = LoadEntry(mesh, f.C);
    if (IsBackFace(va.ScreenX, va.ScreenY, vb.ScreenX, vb.ScreenY, vc.ScreenX, vc.ScreenY)) continue;
    front[n++] = f;
  }
  return n;
}

#if CORVID_RENDER_AVX512
// FrontFaces eight faces a step: the three screen points of each gathered (screen x and y lie
// side by side in a view entry) and the back-face test in wrapping 32-bit lanes; the front
// faces packed together. The faces left over go through the plain loop. Faces are read as
// the processor's own little-endian 16-bit numbers.
// The screen points of vertices v where valid: 8 bytes at 24 v + 12 of the view buffer.
__attribute__((target("avx512f"))) inline __m512i ScreenPoints(const void* screens, __mmask8 valid, __m512i v) {
  return _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), valid, _mm512_add_epi64(_mm512_maskz_slli_epi64(0xFF, v, 1), v),
                                     screens, 8);
}

__attribute__((target("avx512f"))) uint32_t FrontFacesWide(const MeshRecord& mesh, uint32_t first, uint32_t count,
                                                           FaceRecord* front) {
  if (MeshVertexCount(mesh) == 0) return 0;  // every face names a vertex the mesh lacks (and there is no view buffer)
  const __m512i vertices = _mm512_set1_epi64(MeshVertexCount(mesh)), low16 = _mm512_set1_epi64(0xFFFF);
  const __m512i sign = _mm512_set1_epi64(0x80000000);
  const uint8_t* faces = mesh.FaceBlock.Data + 2 + 8 * size_t(first);
  const void* screens = mesh.ViewBuffer.Data + 12;
  uint32_t n = 0, i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512i f = _mm512_loadu_si512(faces + 8 * size_t(i));
    const __m512i a = _mm512_and_si512(f, low16), b = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, f, 16), low16),
                  c = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, f, 32), low16);
    const __mmask8 valid = _mm512_cmplt_epu64_mask(a, vertices) & _mm512_cmplt_epu64_mask(b, vertices) &
                           _mm512_cmplt_epu64_mask(c, vertices);
    const __m512i pa = ScreenPoints(screens, valid, a), pb = ScreenPoints(screens, valid, b),
                  pc = ScreenPoints(screens, valid, c);
    // (xa − xb, ya − yb) times (yc − yb, xc − xb): the two products of the test side by side.
    const __m512i products = _mm512_mullo_epi32(_mm512_sub_epi32(pa, pb),
                                                _mm512_maskz_shuffle_epi32(0xFFFF, _mm512_sub_epi32(pc, pb), _MM_PERM_CDAB));
    const __m512i difference = _mm512_sub_epi32(products, _mm512_maskz_srli_epi64(0xFF, products, 32));
    const __mmask8 frontFaces = valid & ~_mm512_test_epi64_mask(difference, sign);
    _mm512_storeu_si512(front + n, _mm512_maskz_compress_epi64(frontFaces, f));
    n += uint32_t(__builtin_popcount(frontFaces));
  }
  return n + FrontFaces(mesh, first + i, count - i, front + n);
}
#endif

void FacePass(const MeshRecord& mesh, Surface& target, const GlowShares& g, const GlowShares& twice) {
  constexpr uint32_t Chunk = 256;
  static FaceRecord front[Chunk + 8];
  const uint32_t faces = MeshFaceCount(mesh);
  int listed = 0;
  for (uint32_t first = 0; first < faces; first += Chunk) {
    const uint32_t count = std::min(Chunk, faces - first);
#if CORVID_RENDER_AVX512
    const uint32_t n = RenderAvx512 ? FrontFacesWide(mesh, first, count, front) : FrontFaces(mesh, first, count, front);
#else
    const uint32_t n = FrontFaces(mesh, first, count, front);
#endif
    for (uint32_t i = 0; i < n; ++i) {
      const FaceRecord f = front[i];
      if (listed > EdgeListSize - 3) {  // no room for the face's three
        DrawListedEdges(mesh, target, g, twice, listed);
        listed = 0;
      }
      if (f.Flags & 4) ListEdge(f.A, f.B, listed++);
      if (f.Flags & 2) ListEdge(f.B, f.C, listed++);
      if (f.Flags & 1) ListEdge(f.A, f.C, listed++);
    }
  }
  DrawListedEdges(mesh, target, g, twice, listed);
}
}  // namespace

bool IsBackFace(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc) {
  uint32_t left = (uint32_t(xa) - uint32_t(xb)) * (uint32_t(yc) - uint32_t(yb));
  uint32_t right = (uint32_t(xc) - uint32_t(xb)) * (uint32_t(ya) - uint32_t(yb));
  return int32_t(left - right) < 0;
}

ScreenSegment ClipNear(Vec3 a, Vec3 b) {
  if (a.z <= NearPlane) {
    float t = float((1.0 - a.z) / (double(b.z) - a.z));
    a.x = float(a.x + (double(b.x) - a.x) * t);
    a.y = float(a.y + (double(b.y) - a.y) * t);
    a.z = NearPlane;
  }
  if (b.z <= NearPlane) {
    float t = float((1.0 - b.z) / (double(a.z) - b.z));
    b.x = float(b.x + (double(a.x) - b.x) * t);
    b.y = float(b.y + (double(a.y) - b.y) * t);
    b.z = NearPlane;
  }
  return ScreenSegment{float(160.0 - FocalFactor * a.x / a.z), float(100.0 - FocalFactor * a.y / a.z),
                       float(160.0 - FocalFactor * b.x / b.z), float(100.0 - FocalFactor * b.y / b.z)};
}

bool ClipSegment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Surface& target) {
  const int64_t right = int64_t(target.Width) - 2, bottom = int64_t(target.Height) - 2;
  if (right < 1 || bottom < 1) return false;
  auto inside = [&](int32_t x, int32_t y) { return x >= 1 && x <= right && y >= 1 && y <= bottom; };
  if (inside(x1, y1) && inside(x2, y2)) return true;  // the four tests would change nothing
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  float t0 = 0.0f, t1 = 1.0f;
  auto test = [&](int64_t p, int64_t q) {
    if (p < 0) {
      float r = float(double(q) / double(p));
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else if (p > 0) {
      float r = float(double(q) / double(p));
      if (r < t0) return false;
      if (r < t1) t1 = r;
    } else if (q < 0) {
      return false;
    }
    return true;
  };
  if (!test(-dx, x1 - int64_t(1)) || !test(dx, right - x1) || !test(-dy, y1 - int64_t(1)) ||
      !test(dy, bottom - y1)) {
    return false;
  }
  int64_t sx = x1, sy = y1, ex = x2, ey = y2;
  if (t1 < 1.0f) {
    ex = x1 + int64_t(std::nearbyint(double(t1) * double(dx)));
    ey = y1 + int64_t(std::nearbyint(double(t1) * double(dy)));
  }
  if (t0 > 0.0f) {
    sx = x1 + int64_t(std::nearbyint(double(t0) * double(dx)));
    sy = y1 + int64_t(std::nearbyint(double(t0) * double(dy)));
  }
  // The 32-bit parameters can miss the border by a pixel or more on very long segments.
  x1 = int32_t(std::clamp<int64_t>(sx, 1, right));
  y1 = int32_t(std::clamp<int64_t>(sy, 1, bottom));
  x2 = int32_t(std::clamp<int64_t>(ex, 1, right));
  y2 = int32_t(std::clamp<int64_t>(ey, 1, bottom));
  return true;
}

void DrawGlowLine(Surface& target, uint8_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!UsableGlowTarget(target)) return;
  GlowShares g;
  MakeGlowShares(g, k);
  ClippedLine(target, g, x1, y1, x2, y2);
}

void PlotGlow(Surface& target, int32_t x, int32_t y, uint8_t k) {
  if (!UsableGlowTarget(target) || x < 1 || y < 1 || x > target.Width - 2 || y > target.Height - 2) return;
  GlowAt(target.Pixels.Data + ptrdiff_t(y) * target.Pitch + x, ptrdiff_t(target.Pitch), k);
}

void RenderScene(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated) {
  if (!UsableGlowTarget(target)) return;
  const int32_t meshCount = std::clamp(scene.MeshCount, 0, int32_t(MaxMeshes));
  Matrix4 cam;
  int32_t f = 0;
  if (animated) {
    const int32_t frames = std::min(scene.FrameCount, int32_t(MaxFrames));
    if (frames <= 0) return;  // no track data: nothing to place the meshes with
    f = frame % frames;
    if (f < 0) f += frames;
    const CameraKey& key = scene.CameraTrack[f];
    cam = LookAtMatrix(key.Eye, key.Target, float(double(key.Roll) + scene.RollOffset));
  } else {
    cam = LookAtMatrix(FixedEye, Vec3{}, 0.0f);
  }
  // The shares of the intensity last drawn with are kept (the show draws with one).
  static GlowShares g, twice;
  static int sharesFor = -1;
  if (sharesFor != glowIntensity) {
    MakeGlowShares(g, glowIntensity);
    MakeGlowShares(twice, glowIntensity, 2);
    sharesFor = glowIntensity;
  }
  const Window window{target.Width - 2, target.Height - 2};
  // Each mesh's edges read only its own view buffer: its vertex pass can come right before them.
  for (int32_t i = 1; i <= meshCount; ++i) {
    MeshRecord& mesh = scene.Meshes[i];
    if (animated) {
      const Matrix4& mm = mesh.MeshMatrix;
      VertexPass(mesh, MatMul(cam, mesh.FrameMatrices[f]), Vec3{mm.M[3], mm.M[7], mm.M[11]}, window);
    } else {
      VertexPass(mesh, cam, Vec3{}, window);
    }
    FacePass(mesh, target, g, twice);
  }
}
