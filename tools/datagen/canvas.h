// tools/datagen/canvas.h: the drawing toolkit of the data generator: a floating-point RGBA canvas, colours, gradients, soft shapes, blur, noise fields
#pragma once

#include <cstdint>
#include <vector>

#include "dmath.h"

struct Rgb {
  double R = 0, G = 0, B = 0;
};
inline Rgb MakeRgb(double r, double g, double b) { return Rgb{r, g, b}; }
inline Rgb Hex(uint32_t v) { return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
inline Rgb operator+(Rgb a, Rgb b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.R - b.R, a.G - b.G, a.B - b.B}; }
inline Rgb operator*(Rgb a, double k) { return {a.R * k, a.G * k, a.B * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.R * b.R, a.G * b.G, a.B * b.B}; }
inline Rgb MixRgb(Rgb a, Rgb b, double t) { return a + (b - a) * t; }
// A colour from hue (0..1 around the wheel), saturation and value.
Rgb Hsv(double h, double s, double v);

// A multi-stop colour ramp over 0..1.
struct Gradient {
  struct Stop { double At; Rgb Colour; };
  std::vector<Stop> Stops;
  Rgb At(double t) const;
};

// Pixels are linear-looking display values 0..1 (clamped when written), plus an alpha that
// some files keep as attribute bits.
struct Canvas {
  int Width = 0, Height = 0;
  std::vector<Rgb> Pixels;
  std::vector<double> Alpha;

  Canvas() = default;
  Canvas(int w, int h, Rgb fill = {});
  Rgb& At(int x, int y) { return Pixels[size_t(y) * Width + x]; }
  const Rgb& At(int x, int y) const { return Pixels[size_t(y) * Width + x]; }
  // Colour at a real position with bilinear filtering, clamped to the edges.
  Rgb Sample(double x, double y) const;
  // Blend colour c over pixel (x, y) by coverage a (ignored outside).
  void Blend(int x, int y, Rgb c, double a);
  void Add(int x, int y, Rgb c);
  // 8-bit value of one channel of one pixel, rounded.
  uint8_t Byte(int x, int y, int channel) const;
  uint8_t AlphaByte(int x, int y) const;
};

// One grey plane (coverage, height, light) of real values.
struct Plane {
  int Width = 0, Height = 0;
  std::vector<double> V;
  Plane() = default;
  Plane(int w, int h, double fill = 0) : Width(w), Height(h), V(size_t(w) * h, fill) {}
  double& At(int x, int y) { return V[size_t(y) * Width + x]; }
  double At(int x, int y) const { return V[size_t(y) * Width + x]; }
  double Clamped(int x, int y) const;
  double Sample(double x, double y) const;
};

uint8_t ToByte(double v);

// Separable box blur repeated three times (close to a Gaussian of the given radius).
void BlurPlane(Plane& p, int radius);
void BlurCanvas(Canvas& c, int radius);

// Coverage of a signed distance (negative inside) for a 1-pixel antialiased edge.
inline double Coverage(double d, double soft = 1.0) { return Clamp01(0.5 - d / soft); }

// Signed distances of a few shapes.
double SdCircle(double x, double y, double cx, double cy, double r);
double SdEllipse(double x, double y, double cx, double cy, double rx, double ry);
double SdBox(double x, double y, double cx, double cy, double hw, double hh, double round = 0);
double SdSegment(double x, double y, double ax, double ay, double bx, double by);
double SdTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy);
double SmoothMin(double a, double b, double k);

// Fill a shape given by a signed distance function, 4x supersampled along the edge.
template <class F>
void FillShape(Canvas& c, Rgb colour, F sd, double opacity = 1.0) {
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      double d = sd(x + 0.5, y + 0.5);
      if (d > 1.5) continue;
      double a;
      if (d < -1.5) {
        a = 1;
      } else {
        a = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) a += sd(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) <= 0 ? 1 : 0;
        a /= 16;
      }
      c.Blend(x, y, colour, a * opacity);
    }
}

// Noise: integer hashing, value noise, gradient noise and fractal sums. Optional periods
// (in lattice cells) make a field tile seamlessly.
uint32_t Hash32(uint32_t x);
uint32_t Hash2(int x, int y, uint32_t seed);
double HashUnit(int x, int y, uint32_t seed);  // 0..1
double ValueNoise(double x, double y, uint32_t seed, int periodX = 0, int periodY = 0);
double GradientNoise(double x, double y, uint32_t seed, int periodX = 0, int periodY = 0);  // about -1..1
double Fbm(double x, double y, uint32_t seed, int octaves, double gain = 0.5, int periodX = 0, int periodY = 0);
double Ridged(double x, double y, uint32_t seed, int octaves);
// Distance to the nearest and second-nearest feature point of a cell grid.
void Worley(double x, double y, uint32_t seed, double& f1, double& f2);

// Deterministic pseudo-random stream for scattering things.
struct Rng {
  uint64_t State;
  explicit Rng(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next();
  double Unit() { return Next() / 4294967296.0; }
  double Range(double a, double b) { return a + (b - a) * Unit(); }
};

// Add a soft round glow (Gaussian-like falloff) of the given colour.
void AddGlow(Canvas& c, double cx, double cy, double radius, Rgb colour);
// Vertical gradient fill.
void FillVertical(Canvas& c, const Gradient& g);
// Darken the corners.
void Vignette(Canvas& c, double strength);
