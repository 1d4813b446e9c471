// tools/datagen/text.cpp: FreeType text lines (kerning, tracking) drawn as coverage planes
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

namespace {

// Turns a UTF-8 string into a plane of coverage values and composites such planes onto a canvas.
// RenderText walks the glyphs once to place them and find the ink bounds, then loads them again to
// add their coverage into a plane of that size; DrawText centres the result and passes it to
// BlendPlane. Faces are opened on first use and shared by later calls, so RenderText sets the
// pixel size each time.
const char* FontFile(Font f) {
  switch (f) {
    case Font::Sans: return "DejaVuSans.ttf";
    case Font::SansBold: return "DejaVuSans-Bold.ttf";
    case Font::Serif: return "DejaVuSerif.ttf";
    case Font::SerifBold: return "DejaVuSerif-Bold.ttf";
    case Font::Mono: return "DejaVuSansMono.ttf";
    case Font::MonoBold: return "DejaVuSansMono-Bold.ttf";
  }
  return "DejaVuSans.ttf";
}

// Lives as a static inside OpenFace, so FreeType starts with the first face requested.
// FT_Done_FreeType also releases the faces opened from the library, so they need no closing of
// their own.
struct Library {
  FT_Library Lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&Lib)) {
      std::fprintf(stderr, "datagen: FreeType does not start\n");
      std::exit(1);
    }
  }
  ~Library() { FT_Done_FreeType(Lib); }
};

FT_Face OpenFace(Font f) {
  static Library lib;
  // Indexed by the enum value: a new Font entry needs a new slot here as well as a file name.
  static FT_Face faces[6] = {};
  int i = int(f);
  if (!faces[i]) {
    std::string path = std::string(CORVID_FONT_DIR "/") + FontFile(f);
    if (FT_New_Face(lib.Lib, path.c_str(), 0, &faces[i])) {
      std::fprintf(stderr, "datagen: cannot open the font %s\n", path.c_str());
      std::exit(1);
    }
  }
  return faces[i];
}

// Decode UTF-8 into code points (the texts here are plain, a few symbols at most).
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp = c;
    int extra = 0;
    // The lead byte sets how many continuation bytes follow, each adding six bits: C3 A9 gives 3,
    // then (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xF0) { cp = c & 7; extra = 3; }
    else if (c >= 0xE0) { cp = c & 15; extra = 2; }
    else if (c >= 0xC0) { cp = c & 31; extra = 1; }
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 63);
    out.push_back(cp);
  }
  return out;
}

}  // namespace

TextImage RenderText(const std::string& text, Font font, int pixelSize, int margin, int tracking) {
  FT_Face face = OpenFace(font);
  FT_Set_Pixel_Sizes(face, 0, pixelSize);
  std::vector<uint32_t> cps = CodePoints(text);
  // First pass: pen positions and ink bounds, in whole pixels.
  struct Glyph { int X; uint32_t Index; };
  std::vector<Glyph> glyphs;
  long pen = 0;  // 26.6
  FT_UInt prev = 0;
  // minX starts above maxX to mark "no ink yet"; top and bottom start at 0, so the bounds include
  // the baseline even if the ink lies wholly above it.
  int minX = 1 << 30, maxX = -(1 << 30), top = 0, bottom = 0;
  for (uint32_t cp : cps) {
    FT_UInt gi = FT_Get_Char_Index(face, cp);
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
      pen += k.x;
    }
    FT_Load_Glyph(face, gi, FT_LOAD_RENDER);
    FT_GlyphSlot g = face->glyph;
    // Adding 32, half a pixel, rounds to the nearest: a pen of 100 (1.56 pixels) gives 132 >> 6 =
    // 2.
    int gx = int((pen + 32) >> 6);
    glyphs.push_back({gx, gi});
    if (g->bitmap.width > 0) {
      if (gx + g->bitmap_left < minX) minX = gx + g->bitmap_left;
      if (gx + g->bitmap_left + int(g->bitmap.width) > maxX) maxX = gx + g->bitmap_left + int(g->bitmap.width);
      if (g->bitmap_top > top) top = g->bitmap_top;
      if (int(g->bitmap.rows) - g->bitmap_top > bottom) bottom = int(g->bitmap.rows) - g->bitmap_top;
    }
    pen += g->advance.x + tracking * 64;
    prev = gi;
  }
  TextImage out;
  // An empty or all-blank line has no ink; this gives it a width of one pixel plus margins.
  if (minX > maxX) {
    minX = 0;
    maxX = 1;
  }
  out.Margin = margin;
  out.Baseline = margin + top;
  out.Mask = Plane(maxX - minX + 2 * margin, top + bottom + 2 * margin);
  for (const Glyph& gl : glyphs) {
    FT_Load_Glyph(face, gl.Index, FT_LOAD_RENDER);
    FT_GlyphSlot g = face->glyph;
    int ox = gl.X + g->bitmap_left - minX + margin, oy = out.Baseline - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        int x = ox + int(col), y = oy + int(r);
        if (x < 0 || y < 0 || x >= out.Mask.Width || y >= out.Mask.Height) continue;
        double v = g->bitmap.buffer[r * g->bitmap.pitch + col] / 255.0;
        double& m = out.Mask.At(x, y);
        // Neighbouring glyphs may overlap, so coverage adds up and stops at 1: 0.7 and 0.6 give 1.
        m = m + v > 1 ? 1 : m + v;
      }
  }
  return out;
}

void BlendPlane(Canvas& c, const Plane& p, int x, int y, Rgb colour, double opacity) {
  for (int j = 0; j < p.Height; ++j)
    for (int i = 0; i < p.Width; ++i) c.Blend(x + i, y + j, colour, p.At(i, j) * opacity);
}

void AddPlane(Canvas& c, const Plane& p, int x, int y, Rgb colour) {
  for (int j = 0; j < p.Height; ++j)
    for (int i = 0; i < p.Width; ++i) c.Add(x + i, y + j, colour * p.At(i, j));
}

void DrawText(Canvas& c, const std::string& text, Font font, int pixelSize, double cx, double baseline, Rgb colour,
              double opacity) {
  TextImage t = RenderText(text, font, pixelSize);
  int x = int(Floor(cx - t.Mask.Width / 2.0 + 0.5)), y = int(Floor(baseline + 0.5)) - t.Baseline;
  BlendPlane(c, t.Mask, x, y, colour, opacity);
}
