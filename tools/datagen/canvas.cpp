// tools/datagen/canvas.cpp: the drawing toolkit of the data generator: canvas, blending, blur, distance shapes and noise
#include "canvas.h"

// Provides floating-point images and the functions that fill them. Shapes are signed distances,
// negative inside, which become coverage for Canvas::Blend; noise fields draw on Hash2, so equal
// coordinates and seed give equal values. Colours may pass 1 while drawing and are clamped only
// when Byte converts them. Pixel centres lie at half coordinates, which sampling, glows and
// gradients rely on. Blend and Add ignore positions outside the canvas, while At does no bounds
// check.
Rgb Hsv(double h, double s, double v) {
  h = (h - Floor(h)) * 6;
  int i = int(h);
  double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // A tiny negative hue can round to exactly 6 above; the remainder brings it back to sector 0,
  // red.
  switch (i % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

Rgb Gradient::At(double t) const {
  if (Stops.empty()) return {};
  if (t <= Stops.front().At) return Stops.front().Colour;
  // Stops must be in ascending order. Two stops at one position make a hard step: there the
  // earlier colour is returned, and just above it the search moves on to the pair that starts with
  // the later one.
  for (size_t i = 1; i < Stops.size(); ++i)
    if (t <= Stops[i].At) {
      double span = Stops[i].At - Stops[i - 1].At;
      double k = span > 0 ? (t - Stops[i - 1].At) / span : 1;
      return MixRgb(Stops[i - 1].Colour, Stops[i].Colour, k);
    }
  return Stops.back().Colour;
}

Canvas::Canvas(int w, int h, Rgb fill) : Width(w), Height(h), Pixels(size_t(w) * h, fill), Alpha(size_t(w) * h, 1.0) {}

Rgb Canvas::Sample(double x, double y) const {
  x -= 0.5;
  y -= 0.5;
  // Floor, not truncation: x = 0.2 becomes -0.3, so x0 = -1 and fx = 0.7, and clamping makes both
  // neighbours column 0. Truncation would give a negative weight.
  int x0 = int(Floor(x)), y0 = int(Floor(y));
  double fx = x - x0, fy = y - y0;
  auto px = [&](int xx, int yy) {
    xx = xx < 0 ? 0 : (xx >= Width ? Width - 1 : xx);
    yy = yy < 0 ? 0 : (yy >= Height ? Height - 1 : yy);
    return At(xx, yy);
  };
  Rgb top = MixRgb(px(x0, y0), px(x0 + 1, y0), fx);
  Rgb bottom = MixRgb(px(x0, y0 + 1), px(x0 + 1, y0 + 1), fx);
  return MixRgb(top, bottom, fy);
}

void Canvas::Blend(int x, int y, Rgb c, double a) {
  if (x < 0 || y < 0 || x >= Width || y >= Height || a <= 0) return;
  Rgb& p = At(x, y);
  p = MixRgb(p, c, a > 1 ? 1 : a);
}

void Canvas::Add(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  At(x, y) = At(x, y) + c;
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
uint8_t ToByte(double v) { return uint8_t(Floor(Clamp01(v) * 255 + 0.5)); }

uint8_t Canvas::Byte(int x, int y, int channel) const {
  const Rgb& p = At(x, y);
  return ToByte(channel == 0 ? p.R : (channel == 1 ? p.G : p.B));
}

uint8_t Canvas::AlphaByte(int x, int y) const { return ToByte(Alpha[size_t(y) * Width + x]); }

double Plane::Clamped(int x, int y) const {
  x = x < 0 ? 0 : (x >= Width ? Width - 1 : x);
  y = y < 0 ? 0 : (y >= Height ? Height - 1 : y);
  return At(x, y);
}

double Plane::Sample(double x, double y) const {
  x -= 0.5;
  y -= 0.5;
  int x0 = int(Floor(x)), y0 = int(Floor(y));
  double fx = x - x0, fy = y - y0;
  double top = Mix(Clamped(x0, y0), Clamped(x0 + 1, y0), fx);
  double bottom = Mix(Clamped(x0, y0 + 1), Clamped(x0 + 1, y0 + 1), fx);
  return Mix(top, bottom, fy);
}

namespace {
// One box pass over a strided line of n values.
template <class Get, class Put>
void BoxLine(int n, int r, Get get, Put put) {
  // Works from a copy, because put overwrites the line that get reads.
  std::vector<double> src(n);
  for (int i = 0; i < n; ++i) src[i] = get(i);
  double sum = 0;
  auto at = [&](int i) { return src[i < 0 ? 0 : (i >= n ? n - 1 : i)]; };
  for (int i = -r; i <= r; ++i) sum += at(i);
  for (int i = 0; i < n; ++i) {
    put(i, sum / (2 * r + 1));
    sum += at(i + r + 1) - at(i - r);
  }
}
}  // namespace

void BlurPlane(Plane& p, int radius) {
  if (radius <= 0) return;
  // Three passes of half the radius spread a pixel by 3r: radius 8 gives r = 4 and a reach of 12.
  // Radii 1 to 3 all give r = 1.
  int r = radius / 2 > 0 ? radius / 2 : 1;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < p.Height; ++y)
      BoxLine(p.Width, r, [&](int i) { return p.At(i, y); }, [&](int i, double v) { p.At(i, y) = v; });
    for (int x = 0; x < p.Width; ++x)
      BoxLine(p.Height, r, [&](int i) { return p.At(x, i); }, [&](int i, double v) { p.At(x, i) = v; });
  }
}

// Blurs the three colour channels separately and leaves Alpha as it was.
void BlurCanvas(Canvas& c, int radius) {
  Plane ch[3] = {Plane(c.Width, c.Height), Plane(c.Width, c.Height), Plane(c.Width, c.Height)};
  for (size_t i = 0; i < c.Pixels.size(); ++i) {
    ch[0].V[i] = c.Pixels[i].R;
    ch[1].V[i] = c.Pixels[i].G;
    ch[2].V[i] = c.Pixels[i].B;
  }
  for (auto& p : ch) BlurPlane(p, radius);
  for (size_t i = 0; i < c.Pixels.size(); ++i) c.Pixels[i] = {ch[0].V[i], ch[1].V[i], ch[2].V[i]};
}

double SdCircle(double x, double y, double cx, double cy, double r) {
  double dx = x - cx, dy = y - cy;
  return Sqrt(dx * dx + dy * dy) - r;
}

double SdEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  // Scaled circle distance, corrected by the gradient length: good enough near the edge.
  double dx = (x - cx) / rx, dy = (y - cy) / ry;
  double k = Sqrt(dx * dx + dy * dy);
  double gx = dx / rx, gy = dy / ry;
  double g = Sqrt(gx * gx + gy * gy);
  // At the centre the gradient vanishes and the division below would fail; the nearest edge is the
  // smaller radius away.
  if (g < 1e-9) return -(rx < ry ? rx : ry);
  return (k - 1) * k / g;
}

double SdBox(double x, double y, double cx, double cy, double hw, double hh, double round) {
  // Measures from a box shrunk by the corner radius, which is taken off again at the end, so hw
  // and hh are the full half sizes. With hw = hh = 10 and round = 2, a point 11 to the right gives
  // dx = 3 and a distance of 1.
  double dx = std::fabs(x - cx) - hw + round, dy = std::fabs(y - cy) - hh + round;
  double ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
  double inside = dx > dy ? dx : dy;
  return Sqrt(ox * ox + oy * oy) + (inside < 0 ? inside : 0) - round;
}

double SdSegment(double x, double y, double ax, double ay, double bx, double by) {
  double px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
  double len2 = vx * vx + vy * vy;
  // Clamping keeps the nearest point between the ends; a segment of zero length counts as its
  // start point.
  double t = len2 > 0 ? Clamp01((px * vx + py * vy) / len2) : 0;
  double dx = px - vx * t, dy = py - vy * t;
  return Sqrt(dx * dx + dy * dy);
}

double SdTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
  double d = SdSegment(x, y, ax, ay, bx, by);
  double d2 = SdSegment(x, y, bx, by, cx, cy), d3 = SdSegment(x, y, cx, cy, ax, ay);
  if (d2 < d) d = d2;
  if (d3 < d) d = d3;
  auto side = [&](double px, double py, double qx, double qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
  double s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
  // Accepting both signs lets the corners come in either winding order.
  bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
  return inside ? -d : d;
}

double SmoothMin(double a, double b, double k) {
  // Where a and b differ by k or more, this is the plain minimum. Equal inputs dip by k / 4: a = b
  // = 2 with k = 4 gives 1. k must not be 0.
  double h = Clamp01(0.5 + 0.5 * (b - a) / k);
  return Mix(b, a, h) - k * h * (1 - h);
}

// Each step is reversible, so different inputs never collide; 0 stays 0. Changing a constant
// changes every noise field.
uint32_t Hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

uint32_t Hash2(int x, int y, uint32_t seed) {
  // Hashing y before mixing in x keeps (x, y) and (y, x) from sharing a pattern.
  return Hash32(uint32_t(x) * 0x8da6b343U ^ Hash32(uint32_t(y) * 0xd8163841U ^ seed * 0xcb1ab31fU));
}

double HashUnit(int x, int y, uint32_t seed) { return Hash2(x, y, seed) / 4294967296.0; }

namespace {
int Wrap(int v, int period) {
  if (period <= 0) return v;
  // The remainder keeps the sign of v: -1 with period 4 gives -1, then 3.
  v %= period;
  return v < 0 ? v + period : v;
}
// Slope and curvature are 0 at both ends, so neighbouring cells join without visible creases.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
}  // namespace

double ValueNoise(double x, double y, uint32_t seed, int px, int py) {
  int x0 = int(Floor(x)), y0 = int(Floor(y));
  double fx = Fade(x - x0), fy = Fade(y - y0);
  auto v = [&](int i, int j) { return HashUnit(Wrap(i, px), Wrap(j, py), seed); };
  return Mix(Mix(v(x0, y0), v(x0 + 1, y0), fx), Mix(v(x0, y0 + 1), v(x0 + 1, y0 + 1), fx), fy);
}

double GradientNoise(double x, double y, uint32_t seed, int px, int py) {
  int x0 = int(Floor(x)), y0 = int(Floor(y));
  double fx = x - x0, fy = y - y0;
  // Sixteen fixed unit directions: no trigonometry at run time.
  static const double Dirs[16][2] = {
      {1, 0}, {0.92388, 0.38268}, {0.70711, 0.70711}, {0.38268, 0.92388}, {0, 1}, {-0.38268, 0.92388},
      {-0.70711, 0.70711}, {-0.92388, 0.38268}, {-1, 0}, {-0.92388, -0.38268}, {-0.70711, -0.70711},
      {-0.38268, -0.92388}, {0, -1}, {0.38268, -0.92388}, {0.70711, -0.70711}, {0.92388, -0.38268}};
  auto g = [&](int i, int j, double dx, double dy) {
    const double* d = Dirs[Hash2(Wrap(i, px), Wrap(j, py), seed) & 15];
    return d[0] * dx + d[1] * dy;
  };
  double u = Fade(fx), v = Fade(fy);
  double a = Mix(g(x0, y0, fx, fy), g(x0 + 1, y0, fx - 1, fy), u);
  double b = Mix(g(x0, y0 + 1, fx, fy - 1), g(x0 + 1, y0 + 1, fx - 1, fy - 1), u);
  // A unit gradient reaches about 0.707 at a cell's centre, so this stretches the result to about
  // -1..1.
  return Mix(a, b, v) * 1.41;
}

double Fbm(double x, double y, uint32_t seed, int octaves, double gain, int px, int py) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave gets its own seed, so the lattices do not line up at the origin.
    sum += GradientNoise(x, y, seed + o * 1013, px, py) * amp;
    norm += amp;
    amp *= gain;
    x *= 2;
    y *= 2;
    // Periods double with the coordinates, so every octave repeats over the same tile; 0 stays 0,
    // meaning no tiling.
    px *= 2;
    py *= 2;
  }
  // Dividing by the summed weights (1.75 for three octaves at gain 0.5) keeps the range of one
  // octave. octaves must be at least 1.
  return sum / norm;
}

double Ridged(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Zero crossings of the noise become crests of 1, and squaring narrows them: noise of 0.5
    // gives 0.25.
    double n = 1 - std::fabs(GradientNoise(x, y, seed + o * 7919));
    sum += n * n * amp;
    norm += amp;
    amp *= 0.5;
    x *= 2;
    y *= 2;
  }
  return sum / norm;
}

void Worley(double x, double y, uint32_t seed, double& f1, double& f2) {
  int cx = int(Floor(x)), cy = int(Floor(y));
  // Above any distance within the 3 × 3 cells searched (under 3), so both results are replaced.
  f1 = f2 = 9;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      uint32_t h = Hash2(cx + i, cy + j, seed);
      // One point per cell, placed by the two halves of a single hash.
      double fx = cx + i + (h & 0xffff) / 65536.0, fy = cy + j + (h >> 16) / 65536.0;
      double d = Sqrt((fx - x) * (fx - x) + (fy - y) * (fy - y));
      if (d < f1) {
        f2 = f1;
        f1 = d;
      } else if (d < f2) {
        f2 = d;
      }
    }
}

uint32_t Rng::Next() {
  State = State * 6364136223846793005ull + 1442695040888963407ull;
  // The upper half is returned because the low bits of such a generator repeat after short
  // periods.
  return uint32_t(State >> 32);
}

void AddGlow(Canvas& c, double cx, double cy, double radius, Rgb colour) {
  // At three radii the falloff is exp(-10.8), about 0.00002, so the box cuts off nothing visible
  // for colours near 1.
  int x0 = int(cx - radius * 3), x1 = int(cx + radius * 3) + 1;
  int y0 = int(cy - radius * 3), y1 = int(cy + radius * 3) + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (x < 0 || y < 0 || x >= c.Width || y >= c.Height) continue;
      double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
      double k = Exp(-(dx * dx + dy * dy) * 1.2);
      c.Add(x, y, colour * k);
    }
}

void FillVertical(Canvas& c, const Gradient& g) {
  for (int y = 0; y < c.Height; ++y) {
    Rgb col = g.At((y + 0.5) / c.Height);
    for (int x = 0; x < c.Width; ++x) c.At(x, y) = col;
  }
}

void Vignette(Canvas& c, double strength) {
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      double dx = (x + 0.5) / c.Width - 0.5, dy = (y + 0.5) / c.Height - 0.5;
      // The squared distance nears 0.5 in the corners, so the factor there is about 1 - strength;
      // the clamp below matters for strengths above 1.
      double k = 1 - strength * (dx * dx + dy * dy) * 2;
      c.At(x, y) = c.At(x, y) * (k < 0 ? 0 : k);
    }
}
