// 3d/glow.cpp: glow dots and the lines of them: the shares a line adds, three line walkers (runs along a row, short runs, steep stacks), the clip.
#include "3d/glow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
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

int Share(int n, int k) { return std::min(n * k, 255); }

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

}  // namespace

// An 8-bit surface whose block holds Height lines of Pitch bytes, each at least Width long.
bool UsableGlowTarget(const Surface& s) {
  return s.Depth == 8 && s.Width >= 3 && s.Height >= 3 && s.Pixels.Data &&
         s.Pitch >= uint32_t(s.Width) && uint64_t(s.Pitch) * uint32_t(s.Height) <= s.Pixels.Size;
}

// The shares of a line drawn `times` (1 or 2) times in a row: every count `times` over, and
// the last centre's block also takes the earlier drawings' own two for that centre (the centre
// rule runs once, for the last drawing).
void MakeGlowShares(GlowShares& g, int k, int times) {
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

