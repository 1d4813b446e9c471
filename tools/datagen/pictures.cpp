// tools/datagen/pictures.cpp: one drawing function per picture of the show, the file form of each, and the two light palettes
#include "pictures.h"

#include <algorithm>

#include "text.h"

namespace {

// ---------------------------------------------------------------- shared motifs

// Stars: one hash per pixel, a few bright ones with a small cross glow.
void Stars(Canvas& c, uint32_t seed, double density, double brightness, int yEnd = -1) {
  if (yEnd < 0) yEnd = c.Height;
  for (int y = 0; y < yEnd; ++y)
    for (int x = 0; x < c.Width; ++x) {
      double h = HashUnit(x, y, seed);
      if (h > density) continue;
      // One hash both picks the star and sets its brightness: the values below density are
      // stretched back to 0..1, and brightness runs from the full value at k = 0 down to a quarter
      // at k = 1.
      double k = h / density;  // 0..1, small is bright
      double b = brightness * (0.25 + 0.75 * (1 - k) * (1 - k));
      Rgb tint = Hsv(0.55 + 0.15 * HashUnit(x, y, seed + 1), 0.35 * HashUnit(y, x, seed + 2), 1);
      c.Add(x, y, tint * b);
      // The brightest 8 percent of the range get arms of two pixels, at 0.45 and 0.225 of the
      // star's light. These can reach past the canvas edge, so Add has to accept such coordinates.
      if (k < 0.08) {
        for (int d = -2; d <= 2; ++d) {
          if (d == 0) continue;
          double f = b * 0.45 / (d < 0 ? -d : d);
          c.Add(x + d, y, tint * f);
          c.Add(x, y + d, tint * f);
        }
      }
    }
}

// A glowing line: the distance to the segment sets the light.
void GlowSegment(Canvas& c, double ax, double ay, double bx, double by, double width, Rgb colour) {
  // The box reaches four widths around the segment, which is where the light below falls to zero.
  // Both far sides get one more pixel because int() cuts the fraction off.
  int x0 = int(Floor((ax < bx ? ax : bx) - width * 4)), x1 = int((ax > bx ? ax : bx) + width * 4) + 1;
  int y0 = int(Floor((ay < by ? ay : by) - width * 4)), y1 = int((ay > by ? ay : by) + width * 4) + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (x < 0 || y < 0 || x >= c.Width || y >= c.Height) continue;
      double d = SdSegment(x + 0.5, y + 0.5, ax, ay, bx, by) / width;
      // d counts widths, so at d = 1 the light is 1/3 * 3/4 = 0.25. The linear factor brings the
      // long tail to zero at d = 4; without it the box would show as an edge.
      c.Add(x, y, colour * (1 / (1 + d * d * 2)) * (d < 4 ? 1 - d / 4 : 0));
    }
}

// A branching electric bolt by midpoint displacement.
void Bolt(Canvas& c, Rng& rng, double ax, double ay, double bx, double by, double width, Rgb colour, int depth) {
  double len = Sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  if (depth == 0 || len < 4) {
    GlowSegment(c, ax, ay, bx, by, width, colour);
    return;
  }
  // The midpoint moves by up to 0.175 of the length on each axis. The same rng runs through all
  // the pieces, so one more or one fewer draw changes everything drawn after it.
  double mx = (ax + bx) / 2 + (rng.Unit() - 0.5) * len * 0.35, my = (ay + by) / 2 + (rng.Unit() - 0.5) * len * 0.35;
  Bolt(c, rng, ax, ay, mx, my, width, colour, depth - 1);
  Bolt(c, rng, mx, my, bx, by, width, colour, depth - 1);
  // A side branch leaves the midpoint in about 3 of 10 cases, with two levels fewer than its
  // parent. The depth test keeps that at 1 or more, so the countdown still ends exactly at zero.
  if (depth >= 3 && rng.Unit() < 0.3) {
    double ex = mx + (bx - ax) * 0.4 + (rng.Unit() - 0.5) * len * 0.5, ey = my + (by - ay) * 0.4 + (rng.Unit() - 0.5) * len * 0.5;
    Bolt(c, rng, mx, my, ex, ey, width * 0.6, colour * 0.6, depth - 2);
  }
}

// Text with a bevelled, chrome-like fill, a dark rim and a coloured glow, centred on cx.
void ChromeText(Canvas& c, const std::string& s, Font font, int size, double cx, double baseline, const Gradient& fill,
                Rgb glow, double glowRadius, int tracking = 0) {
  const int margin = int(glowRadius * 3) + 4;
  TextImage t = RenderText(s, font, size, margin, tracking);
  int ox = int(Floor(cx - t.Mask.Width / 2.0 + 0.5)), oy = int(Floor(baseline + 0.5)) - t.Baseline;
  Plane height = t.Mask, rim = t.Mask, halo = t.Mask;
  BlurPlane(height, 3);
  BlurPlane(rim, 2);
  BlurPlane(halo, int(glowRadius));
  // Glow first, then the rim, then the lit face.
  for (int y = 0; y < t.Mask.Height; ++y)
    for (int x = 0; x < t.Mask.Width; ++x) {
      c.Add(ox + x, oy + y, glow * (halo.At(x, y) * 1.6));
      // Tripling the blurred mask saturates it from a third upwards, so the dark rim spreads a
      // little beyond the letter before the face covers its middle.
      double r = Clamp01(rim.At(x, y) * 3);
      c.Blend(ox + x, oy + y, Rgb{0.02, 0.01, 0.04}, r * 0.9);
    }
  // The fill's ramp runs from 0 at 0.73 of the size above the baseline to 1 at the baseline, 49.64
  // pixels for size 68; parts below the baseline keep the last colour.
  double top = t.Baseline - size * 0.73, bottom = t.Baseline;
  for (int y = 0; y < t.Mask.Height; ++y)
    for (int x = 0; x < t.Mask.Width; ++x) {
      double a = t.Mask.At(x, y);
      if (a <= 0) continue;
      // The slope of the relief gives the surface normal, pointing downhill. On a flat middle nx
      // and ny are 0, nz becomes 1 and light is 0.66; the light comes from above and from the
      // left, so bevels facing down and right turn dark.
      double nx = height.Clamped(x - 1, y) - height.Clamped(x + 1, y);
      double ny = height.Clamped(x, y - 1) - height.Clamped(x, y + 1);
      double nz = 0.35;
      double nl = Sqrt(nx * nx + ny * ny + nz * nz);
      nx /= nl; ny /= nl; nz /= nl;
      double light = Clamp01(nx * -0.45 + ny * -0.6 + nz * 0.66);
      double gloss = Pow(light, 24);
      Rgb base = fill.At(Clamp01((y - top) / (bottom - top)));
      Rgb col = base * (0.55 + 0.6 * light) + Rgb{1, 1, 1} * (gloss * 0.8);
      c.Blend(ox + x, oy + y, col, a);
    }
}

// A flying corvid seen from the side, facing right; wing from -1 (down) to 1 (up). Units: the
// body is about 1.8 long.
double RavenDistance(double u, double v, double wing) {
  // u runs forward and v downwards, and a negative result lies inside. SmoothMin joins the parts
  // with a rounded seam whose size is its last argument, so the outline shows no hard joints.
  double d = SdEllipse(u, v, 0, 0, 0.46, 0.17);
  d = SmoothMin(d, SdCircle(u, v, 0.47, -0.08, 0.145), 0.08);                       // head
  d = SmoothMin(d, SdTriangle(u, v, 0.55, -0.16, 0.86, -0.06, 0.56, 0.01), 0.03);   // heavy beak
  d = SmoothMin(d, SdTriangle(u, v, 0.5, -0.02, 0.36, 0.14, 0.62, 0.0) , 0.04);    // throat
  // Wedge-shaped tail.
  double tail = SdTriangle(u, v, -0.30, -0.08, -0.80, -0.17, -0.92, -0.01);
  tail = SmoothMin(tail, SdTriangle(u, v, -0.30, -0.08, -0.92, -0.01, -0.80, 0.13), 0.01);
  tail = SmoothMin(tail, SdTriangle(u, v, -0.30, -0.08, -0.80, 0.13, -0.30, 0.07), 0.01);
  d = SmoothMin(d, tail, 0.06);
  for (int side = 0; side < 2; ++side) {
    // A broad wing in its own frame: s along the wing from the shoulder, q across it towards
    // the trailing edge; the tip splits into five primaries. The far wing sits a little behind.
    double lift = (wing + 1) / 2;
    // wing = 1 gives 115 degrees, up and slightly back, 0 gives 182.5, nearly straight back, and
    // -1 gives 250, down. The far wing is 14 degrees further on.
    double phi = (250 - 135 * lift + (side ? 14 : 0)) * Pi / 180;
    double reach = (0.6 + 0.4 * std::fabs(2 * lift - 1)) * (side ? 0.86 : 1.0);
    double ax = Cos(phi), ay = -Sin(phi);
    double nx = -ay, ny = ax;  // the perpendicular that points to the back of the bird
    // Without the flip, a raised wing would have its trailing edge towards the head: at 115
    // degrees nx starts as 0.91.
    if (nx > 0) { nx = -nx; ny = -ny; }
    double sx = side ? 0.0 : 0.1, sy = -0.1;
    double ps = (u - sx) * ax + (v - sy) * ay, pq = (u - sx) * nx + (v - sy) * ny;
    double L = 0.95 * reach, c0 = 0.34, split = 0.68 * L;
    double chord = c0 * (1 - 0.4 * Clamp01(ps / L));
    double body = std::max(std::max(-ps, ps - split), std::max(-pq, pq - chord + 0.015 * std::fabs(Sin(ps * 45))));
    double cf = c0 * (1 - 0.4 * split / L);
    for (int k = 0; k < 5; ++k) {
      // Five strips share the chord at the split, with a gap of 0.02 between neighbours. Their
      // ends step from 1.1 L at the leading edge to 0.82 L at the trailing edge, and they start
      // 0.02 before the split so that they join the broad part.
      double qa = k * cf / 5, qb = (k + 1) * cf / 5, lk = L * (1.1 - 0.07 * k);
      double f = std::max(std::max(split - 0.02 - ps, ps - lk), std::max(qa + 0.01 - pq, pq - qb + 0.01));
      if (f < body) body = f;
    }
    d = SmoothMin(d, body, 0.05);
  }
  return d;
}

void DrawRaven(Canvas& c, double cx, double cy, double scale, double wing, Rgb colour, double opacity = 1) {
  // The pixel is divided by scale to reach the bird's units and the distance is multiplied back,
  // so FillShape gets a distance in pixels whatever the size of the bird.
  FillShape(c, colour, [&](double x, double y) { return RavenDistance((x - cx) / scale, (y - cy) / scale, wing) * scale; },
            opacity);
}

// Sunset sky: the ramp shared by final and the slides.
Gradient SunsetSky() {
  return Gradient{{{0.0, Hex(0x140a2e)}, {0.35, Hex(0x4a1650)}, {0.6, Hex(0xb02a48)}, {0.8, Hex(0xf06a2a)}, {1.0, Hex(0xffc860)}}};
}

// ---------------------------------------------------------------- the pictures

// Title: a nebula of warped noise, dust lanes, stars at pixel scale, an eclipse ring and the name.
TgaImage Vintekka() {
  Canvas c(320, 200);
  Gradient neb{{{0.0, Hex(0x020108)}, {0.3, Hex(0x120a38)}, {0.5, Hex(0x3a1470)}, {0.65, Hex(0x8a2a8a)},
                {0.8, Hex(0xe0605a)}, {0.92, Hex(0xffc07a)}, {1.0, Hex(0xfff4d8)}}};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double px = x / 80.0, py = y / 80.0;
      double qx = Fbm(px, py, 11, 5), qy = Fbm(px + 5.2, py + 1.3, 12, 5);
      // The noise is sampled at a place moved by two other noise fields, which bends the clouds
      // into wisps. The offsets 5.2 and 1.3 and the separate seeds keep the two shifts from being
      // alike.
      double n = Fbm(px + 2.5 * qx, py + 2.5 * qy, 13, 7);
      double dust = Ridged(x / 40.0 + qx, y / 40.0 + qy, 14, 6);
      double v = Clamp01(0.5 + 0.9 * n);
      v = v * (0.55 + 0.6 * dust);
      double dx = (x - 160) / 160.0, dy = (y - 100) / 100.0;
      v *= 1.05 - 0.45 * (dx * dx + dy * dy);
      Rgb col = neb.At(Clamp01(v));
      col = col + Hsv(0.5 + 0.1 * qx, 0.7, 0.12 * Clamp01(qy + 0.3));  // teal undertone
      c.At(x, y) = col;
    }
  // The loop above sets pixels outright, so the stars have to come after it.
  Stars(c, 21, 0.012, 0.9);
  // Eclipse ring behind the letters, with a ragged corona.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double dx = x + 0.5 - 160, dy = y + 0.5 - 100;
      double r = Sqrt(dx * dx + dy * dy);
      double a = Atan2(dy, dx);
      // Sampling along a circle instead of by angle makes the corona close on itself where Atan2
      // jumps from pi to -pi.
      double corona = Fbm(Cos(a) * 3 + 10, Sin(a) * 3 + 10, 31, 5) * 0.5 + 0.5;
      double ring = Exp(-(r - 74) * (r - 74) / 6.0);
      // Light outside radius 74 dies off over 10 pixels where corona is 0 and over 36 where it is
      // 1, which makes the ragged edge. Inside 72 the nebula is cut to 0.35, so the disc reads
      // dark.
      double halo = Exp(-(r - 74) / (10 + 26 * corona)) * (r > 74 ? 1 : 0);
      c.At(x, y) = c.At(x, y) * (r < 72 ? 0.35 : 1) + Rgb{1.0, 0.8, 0.55} * ring + Rgb{0.9, 0.45, 0.7} * (halo * 0.55);
    }
  Gradient chrome{{{0.0, Hex(0xf4fbff)}, {0.3, Hex(0x9ad4ff)}, {0.5, Hex(0x2a3c8a)}, {0.52, Hex(0x6a2a5a)},
                   {0.75, Hex(0xff9a4a)}, {1.0, Hex(0xfff0c0)}}};
  ChromeText(c, "CORVID", Font::SansBold, 68, 160, 125, chrome, Rgb{0.55, 0.25, 0.9}, 6);
  // A thin horizon line with a flare through the middle.
  for (int x = 0; x < 320; ++x) {
    double k = Exp(-((x - 160) / 90.0) * ((x - 160) / 90.0));
    c.Add(x, 140, Rgb{0.7, 0.8, 1.0} * (0.6 * k));
    c.Add(x, 139, Rgb{0.3, 0.4, 0.8} * (0.3 * k));
    c.Add(x, 141, Rgb{0.3, 0.4, 0.8} * (0.3 * k));
  }
  AddGlow(c, 160, 140, 5, Rgb{0.8, 0.85, 1.0});
  return TrueColour(c, 24);
}

// Credits: white text on black with a soft glow; the byte is the light added over the title.
// Lines sit above and below the title's letters, which fill the middle of the screen.
struct CreditLine {
  std::string Text;
  bool Big;
  double Baseline;
};
Plane CreditPlane(const std::vector<CreditLine>& lines) {
  Canvas c(320, 200);
  for (const CreditLine& l : lines) {
    Font font = l.Big ? Font::SansBold : Font::Sans;
    // Long lines shrink one size at a time until they fit in 296 pixels, which leaves 12 on each
    // side of a centred line; size 9 is the floor and is used even if the line is still wider.
    int size = l.Big ? 19 : 12;
    while (size > 9 && TextWidth(RenderText(l.Text, font, size)) > 296) --size;
    DrawText(c, l.Text, font, size, 160, l.Baseline, Rgb{1, 1, 1}, l.Big ? 1.0 : 0.78);
  }
  Plane p(320, 200);
  for (size_t i = 0; i < p.V.size(); ++i) p.V[i] = c.Pixels[i].R;
  Plane glow = p;
  BlurPlane(glow, 6);
  for (size_t i = 0; i < p.V.size(); ++i) p.V[i] = Clamp01(p.V[i] + glow.V[i] * 0.9);
  return p;
}
TgaImage Credit1() {
  return GreyIndexed(CreditPlane({{"CORVID", true, 168}, {"a real-time demo for the 320 x 200 screen", false, 187}}));
}
TgaImage Credit2() {
  return GreyIndexed(CreditPlane({{"code", false, 20}, {"the corvid engineers", true, 42},
                                  {"pictures", false, 166}, {"generated by our own tools", true, 188}}));
}
TgaImage Credit3() {
  return GreyIndexed(CreditPlane({{"music", false, 150}, {"synthesized by our own tracker tools", true, 172},
                                  {"every sound made from numbers", false, 190}}));
}

// Flowing glossy ribbons of colour on a dark field.
TgaImage Colars() {
  Canvas c(320, 200);
  FillVertical(c, Gradient{{{0, Hex(0x05030c)}, {0.5, Hex(0x100828)}, {1, Hex(0x04020a)}}});
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double g = (x % 16 == 0 || y % 16 == 0) ? 0.05 : 0;
      c.Add(x, y, Rgb{0.3, 0.4, 1.0} * g);
    }
  const int Ribbons = 7;
  for (int k = 0; k < Ribbons; ++k) {
    double hue = k / double(Ribbons);
    // The seven ribbons start 23 rows apart, from 30 to 168, with amplitudes cycling through 18,
    // 24 and 30. Later ribbons are blended over earlier ones, so the order of k decides which
    // passes in front.
    double phase = k * 0.9, freq = 0.018 + 0.004 * k, base = 30 + k * 23.0, amp = 18 + 6 * (k % 3);
    double width = 9 + 3 * (k % 2);
    for (int x = 0; x < 320; ++x) {
      double centre = base + amp * Sin(x * freq + phase) + 7 * Sin(x * 0.05 + k);
      double tw = width * (0.75 + 0.25 * Sin(x * 0.03 + k * 2.0));  // the ribbon twists
      // The span has 6 spare pixels on each side because the shadow reaches 0.35 of the half-width
      // past the lower edge, at most 4.2 pixels for a half-width of 12.
      for (int y = int(centre - tw - 6); y <= int(centre + tw + 6); ++y) {
        if (y < 0 || y >= 200) continue;
        double d = (y + 0.5 - centre) / tw;
        if (d > 1.0 + 0.35) continue;
        // Shadow below the ribbon, then the lit body.
        if (d > 1.0) {
          c.Blend(x, y, Rgb{0, 0, 0}, 0.5 * (1.35 - d) / 0.35);
          continue;
        }
        // The distance from the edge in pixels, cut to 1, which smooths the border over one pixel
        // at all widths.
        double a = Clamp01((1.0 - std::fabs(d)) * tw);
        double n = Sqrt(1 - d * d);
        double gloss = Pow(Clamp01(1 - std::fabs(d + 0.45) * 3), 3);
        Rgb col = Hsv(hue + 0.04 * Sin(x * 0.02), 0.85, 0.25 + 0.75 * n) + Rgb{1, 1, 1} * (gloss * 0.7);
        c.Blend(x, y, col, a);
      }
    }
  }
  Vignette(c, 0.6);
  return TrueColour(c, 24);
}

// Emblem for the feedback scene: a double ring with an eight-pointed star, bright on black.
TgaImage Colars3() {
  Canvas c(180, 150);
  double cx = 90, cy = 75;
  Gradient g{{{0, Hex(0xfff2c0)}, {0.4, Hex(0xff8a30)}, {0.75, Hex(0xc02a90)}, {1, Hex(0x4020c0)}}};
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 180; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double r = Sqrt(dx * dx + dy * dy), a = Atan2(dy, dx);
      // The absolute value of Cos(4a) has eight peaks in a turn, and the sixth power narrows them
      // to points: the radius runs from 24.36 between the points to 58 at their tips.
      double star = 58 * (0.42 + 0.58 * Pow(std::fabs(Cos(a * 4)), 6));
      double dStar = r - star;
      double ring1 = std::fabs(r - 66) - 3, ring2 = std::fabs(r - 56) - 1.2;
      double cover = Clamp01(0.5 - dStar) * (r > 10 ? 1 : 0.6);
      Rgb col = g.At(Clamp01(r / 66)) * cover;
      col = col + Rgb{0.6, 0.8, 1.0} * Clamp01(0.5 - ring1) + Rgb{1.0, 0.6, 0.9} * Clamp01(0.5 - ring2);
      col = col + Rgb{0.8, 0.4, 1.0} * (0.35 * Exp(-std::fabs(r - 66) / 5));
      c.At(x, y) = col;
    }
  AddGlow(c, cx, cy, 9, Rgb{1, 0.95, 0.8});
  return TrueColour(c, 24);
}

// A plasma globe: glass sphere, a hot core and branching bolts to the glass.
TgaImage Elect() {
  Canvas c(220, 180);
  double cx = 110, cy = 88, R = 78;
  // A fixed seed gives the same globe on each run. All nine bolts draw from this one sequence, so
  // a change to one reshapes those that follow.
  Rng rng(7);
  for (int i = 0; i < 9; ++i) {
    double a = TwoPi * (i + 0.3 * rng.Unit()) / 9;
    double ex = cx + Cos(a) * R * 0.97, ey = cy + Sin(a) * R * 0.97;
    Bolt(c, rng, cx, cy, ex, ey, 0.9, Rgb{0.55, 0.35, 1.0}, 6);
    AddGlow(c, ex, ey, 4, Rgb{0.9, 0.5, 1.0} * 0.8);
  }
  // Glass: a thin bright rim, a soft inner haze and a highlight.
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 220; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = Sqrt(dx * dx + dy * dy);
      double rim = Exp(-(r - R) * (r - R) / 3.0);
      double haze = r < R ? 0.10 * Pow(r / R, 3) : 0;
      c.Add(x, y, Rgb{0.5, 0.6, 1.0} * (rim * 0.8) + Rgb{0.3, 0.2, 0.7} * haze);
      double hx = x + 0.5 - (cx - 30), hy = y + 0.5 - (cy - 36);
      c.Add(x, y, Rgb{1, 1, 1} * (0.35 * Exp(-(hx * hx / 200 + hy * hy / 60))));
    }
  AddGlow(c, cx, cy, 10, Rgb{1.0, 0.8, 1.0} * 1.2);
  AddGlow(c, cx, cy, 4, Rgb{1, 1, 1});
  // The stand under the globe.
  FillShape(c, Hex(0x202030), [&](double x, double y) { return SdBox(x, y, cx, 172, 34, 8, 3); });
  FillShape(c, Hex(0x3a3a58), [&](double x, double y) { return SdBox(x, y, cx, 168, 30, 2, 1); });
  return TrueColour(c, 32);
}

// The ball sprite: a round glow, brightest in the middle; its blue byte is the light.
TgaImage Kule() {
  Canvas c(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      double dx = (x + 0.5 - 12) / 11.5, dy = (y + 0.5 - 12) / 11.5;
      double r2 = dx * dx + dy * dy;
      // A quarter of the light is a rounded bell and the rest a straight cone, both zero at r2 =
      // 1, so the square sprite shows no edge. The factor 1.06 below lifts the four middle pixels
      // from 0.949 to full light.
      double v = r2 >= 1 ? 0 : Exp(-r2 * 3.2) * (1 - r2) * (1 - r2) * 0.25 + (1 - Sqrt(r2)) * 0.75;
      v = Clamp01(v * 1.06);
      c.At(x, y) = Rgb{v * 0.75, v * 0.88, v};
    }
  return TrueColour(c, 24);
}

// Background of the ball scene: a dark room with a glowing floor grid running to a horizon.
TgaImage Bak1() {
  Canvas c(320, 200);
  // The ramp's sharp step between 0.62 and 0.64 falls at row 125 of 200, the same as horizon
  // below; the two have to be moved together.
  FillVertical(c, Gradient{{{0, Hex(0x02030a)}, {0.55, Hex(0x0a1030)}, {0.62, Hex(0x203070)}, {0.64, Hex(0x0a0c24)},
                            {1, Hex(0x05040e)}}});
  const double horizon = 125;
  for (int y = 0; y < int(horizon); ++y)
    for (int x = 0; x < 320; ++x) {
      double haze = Clamp01(0.5 + 0.7 * Fbm(x / 70.0, y / 45.0, 42, 5)) * (0.3 + 0.7 * y / horizon);
      c.Add(x, y, MixRgb(Rgb{0.10, 0.04, 0.18}, Rgb{0.03, 0.08, 0.20}, Clamp01(x / 320.0)) * haze);
    }
  Stars(c, 41, 0.006, 0.5, 120);
  for (int y = int(horizon) + 1; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Perspective: depth is inverse to the distance below the horizon, 26.7 in row 126 and about
      // 0.54 in row 199. Multiplying x by it makes the lengthwise lines meet at column 160 on the
      // horizon.
      double depth = 40.0 / (y + 0.5 - horizon);  // distance along the floor
      double fx = (x + 0.5 - 160) * depth / 16, fz = depth * 4;
      double gx = std::fabs(fx - Floor(fx + 0.5)), gz = std::fabs(fz - Floor(fz + 0.5));
      // Far lines are widened since one pixel there covers more floor, and the fade then hides the
      // rows in which the lines would run together.
      double w = 0.02 + 0.02 * depth;
      double line = Clamp01(1 - gx / w) + Clamp01(1 - gz / (w * 2.5));
      double fade = Exp(-depth * 0.25);
      c.Add(x, y, Rgb{0.25, 0.35, 1.0} * (Clamp01(line) * fade * 0.8));
    }
  for (int x = 0; x < 320; ++x) {
    double k = 0.5 + 0.5 * Exp(-((x - 160) / 120.0) * ((x - 160) / 120.0));
    for (int d = -6; d <= 6; ++d) c.Add(x, int(horizon) + d, Rgb{0.35, 0.25, 0.8} * (k * 0.3 * Exp(-d * d / 6.0)));
  }
  Vignette(c, 0.8);
  return TrueColour(c, 24);
}

// The closing text, smaller than the screen, on black.
TgaImage Help() {
  Canvas c(300, 96);
  Gradient gold{{{0, Hex(0xfffbe8)}, {0.55, Hex(0xffd070)}, {1, Hex(0xd07020)}}};
  ChromeText(c, "thanks for watching", Font::SansBold, 23, 150, 38, gold, Rgb{0.6, 0.3, 0.1}, 4);
  DrawText(c, "CORVID  -  a real-time demo", Font::Sans, 12, 150, 64, Rgb{0.85, 0.9, 1.0});
  DrawText(c, "every picture, scene and note made by our own tools", Font::Sans, 10, 150, 83, Rgb{0.6, 0.65, 0.8});
  return ColourMapped(c);
}

// Background of the flicker scene: a dim bronze sun disc with rays and rings, kept dark.
TgaImage God() {
  Canvas c(300, 126);
  double cx = 150, cy = 63;
  for (int y = 0; y < 126; ++y)
    for (int x = 0; x < 300; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = Sqrt(dx * dx + dy * dy), a = Atan2(dy, dx);
      // The twelve rays come from Cos(12a), narrowed by the fourth power; fine adds 48 spokes
      // whose angle is bent by a noise of r alone, so they stay closed around the circle.
      double rays = Pow(0.5 + 0.5 * Cos(a * 12), 4) * Exp(-r / 90);
      double fine = 0.5 + 0.5 * Cos(a * 48 + Fbm(r / 20, 0, 5, 3) * 3);
      double rings = 0.5 + 0.5 * Cos(r * 0.55);
      double disc = Clamp01(0.5 - (r - 30));
      double v = 0.05 + 0.22 * rays + 0.06 * fine * Exp(-r / 60) + 0.05 * rings * Exp(-r / 40) + 0.35 * disc;
      double face = disc * (0.5 + 0.5 * Fbm(dx / 14, dy / 14, 6, 4));
      Rgb col = Rgb{0.55, 0.32, 0.12} * v + Rgb{0.3, 0.15, 0.05} * face;
      c.At(x, y) = col;
    }
  // Astrolabe rings around the disc: thin circles, tick marks and a ring of dots.
  for (int y = 0; y < 126; ++y)
    for (int x = 0; x < 300; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = Sqrt(dx * dx + dy * dy), a = Atan2(dy, dx);
      double ring = 0;
      for (double rr : {38.0, 44.0, 58.0, 61.0, 88.0}) ring += Clamp01(0.8 - std::fabs(r - rr));
      // Sin(36a) is zero at each 5 degrees and Sin(6a) at each 30, so there are 72 short ticks and
      // 12 long ones; the factors 14 and 30 set how thin they are.
      double ticks = (r > 45 && r < 57) ? Clamp01(1.2 - std::fabs(Sin(a * 36)) * 14) * 0.7 : 0;
      double longTicks = (r > 45 && r < 60) ? Clamp01(1.2 - std::fabs(Sin(a * 6)) * 30) : 0;
      double dots = 0;
      if (r > 70 && r < 80) {
        double k = Floor(a / TwoPi * 24 + 0.5) * TwoPi / 24;
        double px = cx + Cos(k) * 75, py = cy + Sin(k) * 75;
        dots = Clamp01(2.2 - Sqrt((x + 0.5 - px) * (x + 0.5 - px) + (y + 0.5 - py) * (y + 0.5 - py)));
      }
      double v = ring * 0.35 + ticks * 0.3 + longTicks * 0.4 + dots * 0.45;
      c.Add(x, y, Rgb{0.75, 0.5, 0.22} * v);
    }
  Stars(c, 201, 0.01, 0.35);
  // Eyes and a calm mouth on the disc.
  for (int side = -1; side <= 1; side += 2)
    FillShape(c, Hex(0x1a0c04), [&](double x, double y) { return SdEllipse(x, y, cx + side * 10, cy - 5, 5, 2.2); });
  FillShape(c, Hex(0x1a0c04), [&](double x, double y) { return SdSegment(x, y, cx - 8, cy + 11, cx + 8, cy + 11) - 1.2; });
  Vignette(c, 0.9);
  return ColourMapped(c);
}

// Never shown: a swirl of warped colour.
TgaImage Affect() {
  Canvas c(160, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      double dx = (x - 80) / 50.0, dy = (y - 50) / 50.0;
      // The added angle grows towards the centre, 8.3 radians at r = 0 against 1.9 at r = 1, and
      // this winds the noise into a swirl. The 0.3 keeps the division finite.
      double r = Sqrt(dx * dx + dy * dy), a = Atan2(dy, dx) + 2.5 / (r + 0.3);
      double n = Fbm(Cos(a) * r * 2 + 3, Sin(a) * r * 2 + 3, 51, 5);
      c.At(x, y) = Hsv(0.6 + 0.4 * n + 0.1 * r, 0.7, Clamp01(0.9 - 0.5 * r + 0.3 * n));
      c.Alpha[size_t(y) * 160 + x] = r < 0.8 ? 1 : 0;
    }
  return TrueColour(c, 16);
}

// The two pictures under the light mask get up to 255 added as the ramp turns over, so they are
// kept dark; the brightest lights stay, the rest is brought down.
void DimForLight(Canvas& c) {
  for (Rgb& p : c.Pixels) {
    // The brightest channel chooses one factor for all three, so the hue stays. Up to 0.75 the
    // factor is 0.55, at 1 it is 0.9: a value of 0.6 becomes 0.33.
    double m = std::max(p.R, std::max(p.G, p.B));
    double k = 0.55 + 0.35 * Smoothstep(0.75, 1.0, m);
    p = p * k;
  }
}

// Moonlit mountains: layered ridges in fog under a violet sky.
TgaImage Kaill1() {
  Canvas c(320, 200);
  FillVertical(c, Gradient{{{0, Hex(0x0a0a26)}, {0.45, Hex(0x2a2060)}, {0.7, Hex(0x7a4a80)}, {1, Hex(0x2a1a30)}}});
  Stars(c, 61, 0.006, 0.6, 110);
  AddGlow(c, 78, 44, 26, Rgb{0.25, 0.22, 0.35});
  FillShape(c, Hex(0xf0ecd8), [](double x, double y) { return SdCircle(x, y, 78, 44, 13); });
  FillShape(c, Hex(0xc8c0b0), [](double x, double y) { return SdCircle(x, y, 82, 47, 3.5); }, 0.5);
  FillShape(c, Hex(0xc8c0b0), [](double x, double y) { return SdCircle(x, y, 72, 40, 2.5); }, 0.5);
  const int Layers = 5;
  const Rgb far = Hex(0x5a48b8), near = Hex(0x120824), mist = Hex(0xa060b8);
  // Layers are painted from far to near, so each covers the foot of the one behind. Their base
  // moves from row 100 to 188 while the height shrinks from 62 to 30.
  for (int l = 0; l < Layers; ++l) {
    double depth = double(l) / (Layers - 1);  // 0 far, 1 near
    double base = 100 + l * 22, amp = 62 - l * 8;
    Rgb col = MixRgb(far, near, Pow(depth, 0.7));
    auto ridge = [&](double x) {
      double peaks = Ridged(x / (150.0 - l * 15) + l * 7.3, l * 3.1, 70 + l, 4);
      return base - amp * (0.2 + 0.8 * peaks) - 4 * Fbm(x / 15.0, l, 75 + l, 3);
    };
    for (int x = 0; x < 320; ++x) {
      double h = ridge(x + 0.5), slope = (ridge(x + 4.5) - ridge(x - 3.5)) / 4;
      // Rows count downwards, so a negative slope is ground rising to the right, and that side
      // faces the moon.
      double lit = Clamp01(-slope * 0.5 + 0.3);  // faces towards the moon, upper left
      for (int y = int(Floor(h)); y < 200; ++y) {
        double d = y + 0.5 - h;
        double a = Clamp01(d + 0.5);
        double strata = 0.92 + 0.16 * Fbm(x / 30.0 + y / 60.0, y / 9.0, 80 + l, 3);
        Rgb shade = col * strata * (0.8 + 0.5 * lit * Exp(-d / (14 + 20 * depth)));
        shade = shade + Rgb{0.5, 0.45, 0.75} * (0.3 * lit * Exp(-d / 2.0) * (1 - 0.6 * depth));  // moonlit crest
        double fog = Clamp01(d / 60) * (1 - depth * 0.8) * 0.3;
        c.Blend(x, y, MixRgb(shade, mist * 0.55, fog), a);
        // Alpha goes up with nearness, from 0.2 for the farthest layer to 1 for the nearest; a
        // near layer overwrites the value of those behind it.
        c.Alpha[size_t(y) * 320 + x] = 0.2 + 0.2 * l;
      }
    }
  }
  // Has to follow all drawing, because it scales the finished pixels.
  DimForLight(c);
  return TrueColour(c, 32);
}

// Night sea under an aurora, a rock with a lighthouse.
TgaImage Kaill2() {
  Canvas c(320, 200);
  FillVertical(c, Gradient{{{0, Hex(0x020612)}, {0.5, Hex(0x08203a)}, {0.62, Hex(0x1a4a5a)}, {0.63, Hex(0x06121e)}, {1, Hex(0x02060c)}}});
  Stars(c, 91, 0.008, 0.7, 120);
  const double horizon = 125;
  for (int y = 0; y < int(horizon); ++y)
    for (int x = 0; x < 320; ++x) {
      double curtain = 60 + 25 * Sin(x * 0.02) + 12 * Sin(x * 0.055 + 1) + 20 * Fbm(x / 60.0, 0, 93, 3);
      double d = (y - curtain) / 30;
      double streak = 0.6 + 0.4 * Fbm(x / 6.0, y / 60.0, 94, 3);
      double k = Exp(-d * d) * streak * (y < curtain ? 0.5 + 0.5 * Clamp01(1 + d) : 1);
      // Green in the lower part, turning violet upwards: on the curtain line the mix is 0.3, and
      // 30 rows above it the colour is fully violet.
      c.Add(x, y, MixRgb(Rgb{0.1, 0.9, 0.5}, Rgb{0.6, 0.2, 0.8}, Clamp01(-d * 0.7 + 0.3)) * (k * 0.55));
    }
  // The sea mirrors the sky with ripples.
  for (int y = int(horizon); y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double depth = (y - horizon + 1) / 75.0;
      double ripple = 3 * Sin(y * 1.3 + Fbm(x / 20.0, y / 4.0, 95, 3) * 6) * depth;
      // The mirrored row, 100 for row 150 before the ripple. The clamps hold it within the
      // finished sky, rows 0 to 124, so the sea does not read pixels it has already changed. The
      // rock and tower are drawn afterwards and leave no reflection.
      int sy = int(2 * horizon - y + ripple);
      if (sy < 0) sy = 0;
      if (sy >= int(horizon)) sy = int(horizon) - 1;
      int sx = x + int(ripple * 2);
      sx = sx < 0 ? 0 : (sx > 319 ? 319 : sx);
      c.At(x, y) = c.At(x, y) + c.At(sx, sy) * (0.55 - 0.3 * depth);
    }
  // Rock, tower and beam.
  FillShape(c, Hex(0x04060a), [](double x, double y) {
    return SmoothMin(SdEllipse(x, y, 250, 132, 55, 14), SdEllipse(x, y, 280, 124, 26, 16), 8);
  });
  FillShape(c, Hex(0x101820), [](double x, double y) { return SdBox(x, y, 272, 98, 5, 16, 1); });
  FillShape(c, Hex(0x1a1010), [](double x, double y) { return SdBox(x, y, 272, 80, 7, 3, 1); });
  for (int y = 0; y < 125; ++y)
    for (int x = 0; x < 272; ++x) {
      double dx = x - 272, dy = y - 80;
      // The angle from the beam's axis, which points left and 0.12 radians down. Light falls to
      // zero 0.09 radians to either side and fades with distance from the lamp at (272, 80).
      double a = std::fabs(Atan2(dy, -dx) - 0.12);
      if (a < 0.09) c.Add(x, y, Rgb{1.0, 0.9, 0.6} * (0.35 * (1 - a / 0.09) * Exp(dx / 220)));
    }
  AddGlow(c, 272, 80, 4, Rgb{1.0, 0.95, 0.7});
  DimForLight(c);
  return TrueColour(c, 24);
}

// Never shown: an eye close up.
TgaImage Kailloye() {
  Canvas c(128, 96);
  FillVertical(c, Gradient{{{0, Hex(0x6a4030)}, {1, Hex(0x3a2018)}}});
  double cx = 64, cy = 48;
  FillShape(c, Hex(0xf0e8e0), [&](double x, double y) { return SdEllipse(x, y, cx, cy, 54, 26); });
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      if (SdEllipse(x + 0.5, y + 0.5, cx, cy, 54, 26) > 0) continue;
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = Sqrt(dx * dx + dy * dy), a = Atan2(dy, dx);
      if (r < 22) {
        double fib = 0.5 + 0.5 * Fbm(a * 6, r / 6, 101, 4);
        Rgb iris = MixRgb(Hex(0x1a6a50), Hex(0xb08a30), Clamp01(1 - r / 22 + 0.3 * fib)) * (0.5 + 0.6 * fib);
        c.Blend(x, y, r < 8 ? Rgb{0.01, 0.01, 0.02} : iris, Clamp01(22 - r));
      }
    }
  AddGlow(c, cx - 7, cy - 7, 2.5, Rgb{1, 1, 1});
  return TrueColour(c, 16);
}

// Never shown: a cratered moon.
TgaImage Munn() {
  Canvas c(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double dx = (x + 0.5 - 64) / 56, dy = (y + 0.5 - 64) / 56, r2 = dx * dx + dy * dy;
      if (r2 > 1.05) continue;
      // Pixels a little outside the disc are let through for the soft rim; holding r2 at 1 keeps
      // the root from a negative number there.
      double nz = Sqrt(1 - (r2 < 1 ? r2 : 1));
      double f1, f2;
      Worley(dx * 4 + 9, dy * 4 + 9, 111, f1, f2);
      double crater = Clamp01(1 - f1 * 2.2) * 0.4;
      double light = Clamp01(-dx * 0.5 - dy * 0.4 + nz * 0.75);
      double v = (0.75 + 0.25 * Fbm(dx * 5, dy * 5, 112, 4) - crater) * light;
      c.Blend(x, y, Rgb{v, v * 0.97, v * 0.9}, Clamp01((1 - Sqrt(r2)) * 56 + 0.5));
    }
  return ColourMapped(c);
}

// A face under the wobbling warp: a sculpted head found by ray marching a distance field.
double Ellipsoid(double px, double py, double pz, double rx, double ry, double rz) {
  // An estimate of the distance: k0 is the radius in units of the ellipsoid, and k0 - 1 is divided
  // by k1 / k0, its rate of change. For a sphere the result is exact; at the very centre k1 is 0
  // and -rx is returned instead of dividing.
  double k0 = Sqrt((px / rx) * (px / rx) + (py / ry) * (py / ry) + (pz / rz) * (pz / rz));
  double k1 = Sqrt((px / (rx * rx)) * (px / (rx * rx)) + (py / (ry * ry)) * (py / (ry * ry)) + (pz / (rz * rz)) * (pz / (rz * rz)));
  return k1 > 0 ? k0 * (k0 - 1) / k1 : -rx;
}
double Capsule(double px, double py, double pz, double ax, double ay, double az, double bx, double by, double bz, double r) {
  double vx = bx - ax, vy = by - ay, vz = bz - az, wx = px - ax, wy = py - ay, wz = pz - az;
  // The nearest point on the axis, held between the two ends, which must not coincide or the
  // division is by zero.
  double t = Clamp01((wx * vx + wy * vy + wz * vz) / (vx * vx + vy * vy + vz * vz));
  double dx = wx - vx * t, dy = wy - vy * t, dz = wz - vz * t;
  return Sqrt(dx * dx + dy * dy + dz * dz) - r;
}
double Lips(double x, double y, double z) {
  // A plain minimum keeps the crease between the lips sharp. HeadField builds them into the face,
  // and Tryne calls this again to find where to redden the skin.
  double upper = Ellipsoid(x, y + 0.46, z + 0.72, 0.17, 0.045, 0.08), lower = Ellipsoid(x, y + 0.55, z + 0.71, 0.15, 0.05, 0.08);
  return upper < lower ? upper : lower;
}

double HeadField(double x, double y, double z, int* part) {
  auto ell = Ellipsoid;
  auto capsule = Capsule;
  // y points up and the face looks towards -z. Parts given in ax appear on both sides from one
  // definition; nose, lips and neck use x.
  double ax = std::fabs(x);
  double d = ell(x, y - 0.1, z, 0.78, 1.0, 0.86);                                   // cranium
  d = SmoothMin(d, ell(x, y + 0.5, z + 0.12, 0.56, 0.5, 0.62), 0.25);                // jaw
  d = SmoothMin(d, capsule(ax, y, z, 0.3, 0.33, -0.72, 0.02, 0.36, -0.8, 0.09), 0.12);  // brow
  d = SmoothMin(d, capsule(x, y, z, 0, 0.22, -0.8, 0, -0.16, -0.97, 0.095), 0.12);     // nose
  d = SmoothMin(d, ell(ax - 0.075, y + 0.2, z + 0.86, 0.065, 0.05, 0.06), 0.05);         // nostril wings
  d = SmoothMin(d, ell(ax - 0.52, y + 0.1, z + 0.45, 0.18, 0.22, 0.2), 0.15);          // cheeks
  double socket = ell(ax - 0.27, y - 0.15, z + 0.74, 0.17, 0.12, 0.14);
  // Turning the signs makes a smooth union into a smooth cut, so the sockets are taken out of the
  // head. Lips, lids and eyeballs come later and are not cut.
  d = -SmoothMin(-d, socket, 0.06);                                                      // eye sockets
  d = SmoothMin(d, Lips(x, y, z), 0.05);
  d = SmoothMin(d, capsule(x, y, z, 0, -0.6, 0.2, 0, -1.5, 0.25, 0.42), 0.2);            // neck
  d = SmoothMin(d, ell(x, y + 1.75, z - 0.15, 1.45, 0.5, 0.75), 0.3);                     // shoulders
  double eyeCentre = Sqrt((ax - 0.27) * (ax - 0.27) + (y - 0.15) * (y - 0.15) + (z + 0.62) * (z + 0.62));
  double eye = eyeCentre - 0.13;
  // Lids: shells just outside the eyeball, above and below the opening.
  double upperLid = std::max(eyeCentre - 0.145, 0.205 + 0.06 * (ax - 0.27) - y);
  // The eyeball's radius is 0.13 and the lids lie 0.015 and 0.01 outside it. The upper one starts
  // near y = 0.205, the lower ends at 0.075, and the eye shows in between.
  double lowerLid = std::max(eyeCentre - 0.14, y - 0.075);
  d = SmoothMin(d, std::min(upperLid, lowerLid), 0.015);
  // Hair: a shell over the cranium above a hairline that falls from the forehead to the nape.
  double shell = ell(x, y - 0.2, z - 0.06, 0.86, 1.03, 0.95);
  double hairline = (0.22 - 0.55 * z + 0.1 * ax) - y;
  // The larger value keeps the part of the shell above the hairline, which on the middle line lies
  // at y = 0.66 for z = -0.8 and at -0.22 for z = 0.8.
  double hair = shell > hairline ? shell : hairline;
  int which = 0;
  double best = d;
  if (eye < best) { best = eye; which = 1; }
  if (hair < best) { best = hair; which = 2; }
  if (part) *part = which;
  return best;
}

TgaImage Tryne() {
  Canvas c(320, 200);
  // Background: dark teal mist with a warm glow behind the head.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double dx = (x - 160) / 160.0, dy = (y - 95) / 100.0;
      double mist = 0.5 + 0.5 * Fbm(x / 50.0, y / 50.0, 121, 5);
      c.At(x, y) = Rgb{0.03, 0.07, 0.10} * (0.6 + mist) + Rgb{0.35, 0.12, 0.25} * (0.6 * Exp(-(dx * dx + dy * dy) * 3));
    }
  const double Cam = -3.6, Focal = 2.3;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      Rgb sum{};
      for (int s = 0; s < 4; ++s) {
        // Four samples at the quarter points of the pixel smooth the edges. One unit is 100
        // pixels, and the sign of y is turned because rows count downwards.
        double px = (x + 0.25 + 0.5 * (s & 1) - 160) / 100.0, py = -(y + 0.25 + 0.5 * (s >> 1) - 96) / 100.0;
        double dx = px, dy = py, dz = Focal, dl = Sqrt(dx * dx + dy * dy + dz * dz);
        dx /= dl; dy /= dl; dz /= dl;
        double t = 1.5, d = 1;
        int part = 0;
        // Sphere tracing: each step goes as far as the field says is free, cut to 0.9 because the
        // ellipsoids and smooth joins give estimates. A ray that passes 6 or uses up its 80 steps
        // without a hit counts as a miss.
        for (int i = 0; i < 80 && t < 6; ++i) {
          d = HeadField(dx * t, dy * t, Cam + dz * t, &part);
          if (d < 0.002) break;
          t += d * 0.9;
        }
        if (d >= 0.002) {
          // The pixel still holds the background here, since it is written after its four samples.
          sum = sum + c.At(x, y);
          continue;
        }
        double hx = dx * t, hy = dy * t, hz = Cam + dz * t, e = 0.003;
        double nx = HeadField(hx + e, hy, hz, nullptr) - HeadField(hx - e, hy, hz, nullptr);
        double ny = HeadField(hx, hy + e, hz, nullptr) - HeadField(hx, hy - e, hz, nullptr);
        double nz = HeadField(hx, hy, hz + e, nullptr) - HeadField(hx, hy, hz - e, nullptr);
        double nl = Sqrt(nx * nx + ny * ny + nz * nz);
        nx /= nl; ny /= nl; nz /= nl;
        // Occlusion: how far the field opens along the normal.
        double occ = 0;
        for (int k = 1; k <= 4; ++k) {
          double h = 0.05 * k;
          // In the open the field at height h is about h, and the term is near 0; in a fold it is
          // less and darkens the point. Nearer probes weigh more, from 1/2 to 1/16.
          occ += (h - HeadField(hx + nx * h, hy + ny * h, hz + nz * h, nullptr)) / (1 << k);
        }
        occ = Clamp01(1 - occ * 4);
        double key = Clamp01(nx * -0.5 + ny * 0.55 + nz * -0.67);         // warm light, upper left
        double rim = Pow(Clamp01(1 - std::fabs(nz)), 3) * Clamp01(nx * 0.8 + 0.3);  // cool rim, right
        double fill = Clamp01(ny * -0.4 + nz * -0.5) * 0.25;
        Rgb col;
        if (part == 1) {
          // Eye: iris and pupil looking at the viewer, a sharp highlight.
          double ex = std::fabs(hx) - 0.27, ey = hy - 0.15;
          double r = Sqrt(ex * ex + ey * ey);
          Rgb iris = MixRgb(Hex(0x50c0a0), Hex(0x204838), Clamp01(r / 0.065));
          col = r < 0.03 ? Rgb{0.01, 0.01, 0.02} : (r < 0.065 ? iris : Hex(0xe0d8d4) * (0.35 + 0.5 * key));
          double gloss = Pow(Clamp01(nx * -0.4 + ny * 0.5 + nz * -0.77), 60);
          col = col * (0.5 + 0.5 * occ) + Rgb{1, 1, 1} * gloss;
        } else if (part == 2) {
          // Hair: fine strands running back over the head, a soft sheen.
          double strand = 0.5 + 0.5 * Sin(Atan2(hx, hz + 0.2) * 70 + Fbm(hx * 4, hy * 4, 131, 3) * 5);
          double sheen = Pow(Clamp01(nx * -0.4 + ny * 0.6 + nz * -0.6), 6) * (0.4 + 0.6 * strand);
          col = Hex(0x1c1018) * (0.5 + 0.8 * key) * (0.6 + 0.4 * occ) + Hex(0x8a5a50) * (sheen * 0.6) +
                Hex(0x40a0ff) * (rim * 0.5);
        } else {
          Rgb skin = MixRgb(Hex(0xb07e60), Hex(0xe4b48c), Clamp01(0.5 + hy * 0.3));
          double gloss = Pow(Clamp01(nx * -0.35 + ny * 0.45 + nz * -0.82), 18) * 0.35;
          col = skin * (0.12 + 0.95 * key) * (0.4 + 0.6 * occ) + Hex(0x40a0ff) * (rim * 0.8) + Hex(0x6040a0) * fill +
                Rgb{1, 0.95, 0.9} * gloss;
          // Lips a touch redder.
          // Lips redder, a shadow line between them.
          double lip = Smoothstep(0.03, 0.0, Lips(hx, hy, hz));
          col = MixRgb(col, col * Rgb{1.08, 0.7, 0.68}, lip);
          double corner = Smoothstep(0.17, 0.1, std::fabs(hx));
          // A dark line at y = -0.505, halfway between the two lips' centres at -0.46 and -0.55.
          // It fades out at the corners of the mouth, and the hz test keeps it off the back of the
          // head.
          col = col * (1 - 0.6 * corner * Exp(-(hy + 0.505) * (hy + 0.505) / 0.00015) * (hz < -0.6 ? 1 : 0));
          // Arched brows, thin at their ends.
          double bx = std::fabs(hx);
          if (hz < -0.5 && bx > 0.08 && bx < 0.48) {
            // The brow climbs from 0.355 at its ends to 0.405 at bx = 0.28. taper follows the same
            // sine and halves the thickness at the ends.
            double arch = 0.355 + 0.05 * Sin(Pi * (bx - 0.08) / 0.4);
            double taper = Sin(Pi * (bx - 0.08) / 0.4);
            double brow = Smoothstep(0.03 * (0.5 + 0.5 * taper), 0.008, std::fabs(hy - arch));
            col = MixRgb(col, Hex(0x2a1810) * (0.6 + 0.4 * key), brow * 0.9);
          }
        }
        sum = sum + col;
      }
      c.At(x, y) = sum * 0.25;
    }
  return TrueColour(c, 24);
}

// Never shown: greetings as text on a gradient.
TgaImage Greets() {
  Canvas c(320, 200);
  FillVertical(c, Gradient{{{0, Hex(0x101830)}, {1, Hex(0x301028)}}});
  Gradient g{{{0, Hex(0xffffff)}, {1, Hex(0x80c0ff)}}};
  ChromeText(c, "greetings", Font::SerifBold, 30, 160, 45, g, Rgb{0.2, 0.3, 0.8}, 4);
  const char* lines[] = {"to everyone who still codes for the 320 x 200 screen",
                         "to the trackers and the people who fill them with notes",
                         "to all who draw with numbers instead of pencils",
                         "and to you, for watching to the end"};
  for (int i = 0; i < 4; ++i) DrawText(c, lines[i], Font::Sans, 11, 160, 90 + i * 24, Rgb{0.9, 0.9, 1.0});
  return TrueColour(c, 16);
}

// Final: a corvid crossing a huge setting sun; a shape that holds as its own negative.
void SunsetWithRaven(Canvas& c, double sunX, double sunY, double sunR, double horizon, double ravenX, double ravenY,
                     double ravenScale, double wing) {
  FillVertical(c, SunsetSky());
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      double dx = x + 0.5 - sunX, dy = y + 0.5 - sunY;
      double r = Sqrt(dx * dx + dy * dy);
      c.Add(x, y, Rgb{1.0, 0.55, 0.25} * (0.35 * Exp(-(r - sunR) / (sunR * 0.5)) * (r > sunR ? 1 : 0)));
      // The disc, cut by bands that thicken towards the horizon.
      double t = Clamp01((y + 0.5 - (sunY - sunR)) / (2 * sunR));
      Rgb disc = MixRgb(Hex(0xfff0a0), Hex(0xff5030), t);
      double band = y > sunY ? Sin((y - sunY) * (0.9 - 0.25 * t) * 0.6) : 1;
      // The test tightens downwards: halfway to the lower rim the disc shows where band is above
      // 0, at the rim where it is above 0.75, so the cuts grow. Above the centre band is 1 and the
      // disc stays whole.
      double gap = Clamp01(band * 4 + 3 - 6 * Clamp01((y - sunY) / sunR));
      c.Blend(x, y, disc, Clamp01(sunR - r + 0.5) * gap);
    }
  // Hills along the horizon.
  FillShape(c, Hex(0x0a0410), [&](double x, double y) {
    // The top of the hills: noise lifts it above horizon, and one hump adds 8 rows at 0.8 of the
    // width. Returning h - y makes everything below it negative, which counts as inside.
    double h = horizon - 10 * (0.5 + 0.5 * Fbm(x / 40.0, 0.5, 141, 4)) - 8 * Exp(-((x - c.Width * 0.8) / 30) * ((x - c.Width * 0.8) / 30));
    return h - y;
  });
  DrawRaven(c, ravenX, ravenY, ravenScale, wing, Hex(0x07030a));
}

TgaImage Final() {
  Canvas c(320, 200);
  SunsetWithRaven(c, 160, 112, 74, 172, 158, 104, 80, 0.9);
  return ColourMapped(c);
}

// The three slides: frames of a wing beat in a small framed window (shown 1, 2, 3, 2, ...).
Canvas Slide(double wing) {
  Canvas c(140, 84);
  Canvas view(132, 76);
  // The body rises with the wing: row 33 with the wing up, 38 level, 43 down. The view is 8 pixels
  // smaller than the slide each way, for a frame of 4.
  SunsetWithRaven(view, 96, 50, 22, 70, 60, 38 - wing * 5, 40, wing);
  for (int y = 0; y < 84; ++y)
    for (int x = 0; x < 140; ++x) {
      double edge = std::fabs((y + 0.5) / 84 - 0.5) > std::fabs((x + 0.5) / 140 - 0.5) ? 0.3 : 0.5;
      c.At(x, y) = MixRgb(Hex(0x303850), Hex(0x8090b0), edge * ((x + y) % 2 ? 1 : 0.9));
    }
  for (int y = 0; y < 76; ++y)
    for (int x = 0; x < 132; ++x) c.At(x + 4, y + 4) = view.At(x, y);
  FillShape(c, Hex(0xd0e0ff), [](double x, double y) { return std::fabs(SdBox(x, y, 70, 42, 66.5, 38.5)) - 0.5; }, 0.7);
  return c;
}
TgaImage Bil1() { return TrueColour(Slide(1.0), 24); }
TgaImage Bil2() { return TrueColour(Slide(0.0), 24); }
TgaImage Bil3() { return ColourMapped(Slide(-1.0)); }

// The light mask of scenes 8 and 9: a soft-edged corvid of light with a wide halo. First it
// lights the landscape in its shape; as the ramp turns over, it becomes a dark bird on white.
TgaImage Mask() {
  Canvas shape(320, 200);
  DrawRaven(shape, 112, 96, 92, 0.85, Rgb{1, 1, 1});
  Plane core(320, 200), halo(320, 200);
  for (size_t i = 0; i < core.V.size(); ++i) core.V[i] = halo.V[i] = shape.Pixels[i].R;
  BlurPlane(core, 4);
  BlurPlane(halo, 30);
  Plane p(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      double grain = 0.94 + 0.06 * Fbm(x / 24.0, y / 24.0, 152, 3);
      // The light blur carries the shape and the wide one the halo. Their weights add up to 0.95,
      // so the solid middle lies just under full light before the grain.
      p.At(x, y) = Clamp01((0.5 * core.At(x, y) + 0.45 * halo.At(x, y)) * grain);
    }
  return GreyIndexed(p);
}

// A band that repeats every 320 pixels, so two copies of the 640-pixel logo scroll seamlessly.
Canvas LogoTile() {
  Canvas c(320, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 320; ++x) {
      double t = (y + 0.5) / 48;
      // The sines complete two and three whole waves in 320 pixels, so the pattern joins at the
      // tile's ends; a period that does not divide 320 would show a seam.
      double wave = 0.5 + 0.5 * Sin(TwoPi * x / 160 + t * 6) * Sin(TwoPi * x / 320 * 3);
      Rgb col = MixRgb(Hex(0x0a1030), Hex(0x1a0a28), t) + Rgb{0.1, 0.05, 0.25} * (wave * 0.4);
      double n = Fbm(x / 32.0, y / 32.0, 161, 3, 0.5, 10, 0);  // tiles every 320 pixels
      c.At(x, y) = col * (0.8 + 0.4 * n);
      if (y == 1 || y == 46) c.At(x, y) = Hex(0x60a0ff);
      if (y == 2 || y == 45) c.At(x, y) = Hex(0x204080);
    }
  Gradient chrome{{{0.0, Hex(0xffffff)}, {0.45, Hex(0xa0d8ff)}, {0.5, Hex(0x304080)}, {1.0, Hex(0xffb060)}}};
  // The lettering is drawn once and does not wrap, so it has to stay clear of the left and right
  // ends of the tile.
  ChromeText(c, "CORVID", Font::SansBold, 30, 104, 35, chrome, Rgb{0.3, 0.2, 0.8}, 3, 2);
  DrawText(c, "real-time", Font::Sans, 11, 242, 21, Rgb{0.8, 0.85, 1.0});
  DrawText(c, "demo", Font::Sans, 11, 242, 34, Rgb{0.8, 0.85, 1.0});
  for (int k = 0; k < 2; ++k) AddGlow(c, k ? 290 : 194, 24, 2, Rgb{0.5, 0.7, 1.0});
  return c;
}
Canvas Vintlogo() {
  Canvas tile = LogoTile();
  Canvas c(640, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 640; ++x) {
      c.At(x, y) = tile.At(x % 320, y);
      c.Alpha[size_t(y) * 640 + x] = 1;
    }
  return c;
}
TgaImage VintlogoFile() { return TrueColour(Vintlogo(), 32); }

// The bars above and below the 3D scenes: dark metal, a lit inner edge, small markings.
Canvas Bar(bool top) {
  Canvas c(320, 37);
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 320; ++x) {
      double t = (y + 0.5) / 37;
      double brushed = 0.04 * Fbm(x / 40.0, y * 2.0, top ? 171 : 172, 3);
      double v = 0.10 + 0.10 * (1 - std::fabs(t - 0.4) * 2) + brushed;
      c.At(x, y) = Rgb{v * 0.85, v * 0.9, v * 1.15};
    }
  // The bright edge is the row next to the picture: 36, the last, for the top bar and 0 for the
  // bottom one. The glow rows follow inwards from it.
  int edge = top ? 36 : 0, inner = top ? 34 : 2;
  for (int x = 0; x < 320; ++x) {
    c.At(x, edge) = Hex(0x80e0ff);
    c.Add(x, inner, Rgb{0.1, 0.35, 0.6});
    c.Add(x, top ? 33 : 3, Rgb{0.04, 0.12, 0.2});
    c.At(x, top ? 0 : 36) = Hex(0x303848);
  }
  for (int k = 0; k < 2; ++k) {  // rivets
    double rx = k ? 308 : 12, ry = 17;
    FillShape(c, Hex(0x707890), [&](double x, double y) { return SdCircle(x, y, rx, ry, 3.2); });
    FillShape(c, Hex(0xc0c8e0), [&](double x, double y) { return SdCircle(x, y, rx - 1, ry - 1, 1.2); });
  }
  if (top) {
    DrawText(c, "CORVID", Font::SansBold, 14, 60, 23, Hex(0xa0c8ff));
    for (int i = 0; i < 8; ++i) {
      Rgb led = i < 5 ? Hex(0x40ff90) : (i < 7 ? Hex(0xffc040) : Hex(0xff4040));
      FillShape(c, led, [&](double x, double y) { return SdBox(x, y, 220 + i * 10, 17, 3, 4, 1); }, 0.9);
      AddGlow(c, 220 + i * 10, 17, 3, led * 0.25);
    }
  } else {
    DrawText(c, "glowing wireframe  -  256 / z", Font::Sans, 10, 160, 22, Hex(0x8098c0));
  }
  return c;
}
TgaImage Smalt() { return TrueColour(Bar(true), 16); }
TgaImage Smalb() { return TrueColour(Bar(false), 24); }

// Run-length pictures end every packet at the line end, as the format's second version asks
// and many readers rely on.
TgaOptions Opt(int type, Origin order, bool footer = false, const std::string& id = "", int attrib = 0) {
  TgaOptions o;
  o.Type = type;
  o.Order = order;
  o.Footer = footer;
  o.Id = id;
  o.AttribBits = attrib;
  return o;
}

}  // namespace

const std::vector<PictureFile>& Pictures() {
  using O = Origin;
  // The type and the attribute bits have to suit what the drawing function returns: 1 and 9 go
  // with ColourMapped and GreyIndexed, 2 and 10 with TrueColour, and 9 and 10 are the run-length
  // forms. Attribute bits are 8 for the 32-bit pictures, 1 for the 16-bit ones and 0 for the
  // others. The list names the functions without calling them, so building it draws nothing, and
  // it is built once, at the first call.
  static const std::vector<PictureFile> list = {
      {"colars3.tga", Colars3, Opt(10, O::BottomRight, false, "CORVID emblem")},
      {"vintekka.tga", Vintekka, Opt(2, O::BottomLeft, false, "CORVID title")},
      {"elect.tga", Elect, Opt(10, O::TopLeft, true, "", 8)},
      {"colars.tga", Colars, Opt(10, O::BottomLeft)},
      {"credit1.tga", Credit1, Opt(1, O::TopLeft, false, "credits 1")},
      {"credit2.tga", Credit2, Opt(9, O::BottomLeft, true)},
      {"credit3.tga", Credit3, Opt(9, O::TopRight, false, "credits 3")},
      {"kule.tga", Kule, Opt(2, O::TopLeft)},
      {"bak1.tga", Bak1, Opt(2, O::BottomRight, true)},
      {"help.tga", Help, Opt(1, O::BottomLeft, true)},
      {"god.tga", God, Opt(9, O::TopLeft)},
      {"affect.tga", Affect, Opt(2, O::BottomLeft, false, "", 1)},
      {"kaill1.tga", Kaill1, Opt(2, O::TopLeft, true, "mountains", 8)},
      {"kaill2.tga", Kaill2, Opt(2, O::TopRight)},
      {"kailloye.tga", Kailloye, Opt(10, O::BottomLeft, false, "", 1)},
      {"munn.tga", Munn, Opt(9, O::BottomRight, true)},
      {"tryne.tga", Tryne, Opt(2, O::TopLeft, false, "face")},
      {"greets.tga", Greets, Opt(2, O::BottomRight, true, "", 1)},
      {"final.tga", Final, Opt(1, O::BottomLeft, true, "final")},
      {"bil1.tga", Bil1, Opt(2, O::TopLeft)},
      {"bil2.tga", Bil2, Opt(10, O::BottomLeft)},
      {"bil3.tga", Bil3, Opt(1, O::TopRight)},
      {"mask.tga", Mask, Opt(1, O::BottomRight, false, "light mask")},
      {"vintlogo.tga", VintlogoFile, Opt(10, O::TopLeft, true, "", 8)},
      {"smalt.tga", Smalt, Opt(2, O::TopLeft, false, "", 1)},
      {"smalb.tga", Smalb, Opt(10, O::TopRight)},
  };
  return list;
}

namespace {
Bytes PaletteFrom(Rgb (*ramp)(double)) {
  uint8_t p[768];
  for (int i = 0; i < 256; ++i) {
    Rgb c = ramp(i / 255.0);
    // Palette entries have six bits per channel, 0 to 63; adding 0.5 before Floor rounds, so 0.5
    // becomes 32.
    p[i * 3] = uint8_t(Floor(Clamp01(c.R) * 63 + 0.5));
    p[i * 3 + 1] = uint8_t(Floor(Clamp01(c.G) * 63 + 0.5));
    p[i * 3 + 2] = uint8_t(Floor(Clamp01(c.B) * 63 + 0.5));
  }
  // Index 0 is the unlit screen and stays black whatever ramp is passed.
  p[0] = p[1] = p[2] = 0;
  return EncodePalette(p);
}
}  // namespace

// Glow values: a single dot edge gives about 40, a line 120 to 160, crossings up to 254.
Bytes CoolPalette() {
  return PaletteFrom([](double t) {
    // Blue comes first and is full from t = 0.625, green joins from 0.15 and red from 0.5, so a
    // rising glow goes from blue through cyan to white. A line of 160, t = 0.627, has just reached
    // full blue.
    return Rgb{Pow(Smoothstep(0.5, 1.0, t), 1.3), Pow(Smoothstep(0.15, 1.0, t), 1.3), Pow(Clamp01(t * 1.6), 0.75)};
  });
}
Bytes WarmPalette() {
  return PaletteFrom([](double t) {
    // Red leads here and is full from t = 0.667; green follows from 0.1 to 0.85 and blue from 0.5,
    // so the glow goes from red through yellow to white.
    return Rgb{Pow(Clamp01(t * 1.5), 0.8), Pow(Smoothstep(0.1, 0.85, t), 1.05), Pow(Smoothstep(0.5, 1.0, t), 1.3)};
  });
}
