// tools/datagen/text.h: text rendered with FreeType from the DejaVu fonts into coverage planes
#pragma once

#include <string>

#include "canvas.h"

// All from the core DejaVu set.
enum class Font { Sans, SansBold, Serif, SerifBold, Mono, MonoBold };

// The coverage (0..1) of a line of text at the given pixel size, with a margin around it.
// Baseline is the row of the baseline inside the plane.
struct TextImage {
  Plane Mask;
  int Baseline = 0;
  int Margin = 0;
};
TextImage RenderText(const std::string& text, Font font, int pixelSize, int margin = 0, int tracking = 0);
// Width in pixels of the inked part of a rendered line (the plane without its margin).
inline int TextWidth(const TextImage& t) { return t.Mask.Width - 2 * t.Margin; }

// Draw text centred on (cx, baseline y) in a colour.
void DrawText(Canvas& c, const std::string& text, Font font, int pixelSize, double cx, double baseline, Rgb colour,
              double opacity = 1.0);
// Paste a coverage plane with its top-left corner at (x, y), as blend (or as added light).
void BlendPlane(Canvas& c, const Plane& p, int x, int y, Rgb colour, double opacity = 1.0);
void AddPlane(Canvas& c, const Plane& p, int x, int y, Rgb colour);
