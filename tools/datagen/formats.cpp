// tools/datagen/formats.cpp: TGA, palette, PCX and JFIF writers and the median-cut quantiser
#include "formats.h"

#include <algorithm>
#include <cstring>

// Turns pictures, palettes and headers into file bytes by appending to a growing byte vector
// through the small Put helpers. A Canvas first becomes a TgaImage, either directly in TrueColour
// or through the median-cut palette of ColourMapped, and EncodeTga then reorders its lines and
// packs them. Pixels stay top line first in memory, and only FileOrder applies the stored order.
// IntendedRgb goes the other way and gives the colours the stored pixels stand for.
void Put8(Bytes& b, int v) { b.push_back(uint8_t(v)); }
// The low byte goes first and bits above 16 are dropped, so 320 becomes 0x40, 0x01.
void Put16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Shifting instead of copying memory keeps the byte order the same on every host.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies the bit pattern without converting the value; 1.0f is 0x3F800000 and is stored as 00 00
// 80 3F.
void PutFloat(Bytes& b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  Put32(b, u);
}

namespace {

// Pixels in the order the file stores them.
Bytes FileOrder(const TgaImage& img, Origin order) {
  int w = img.Width, h = img.Height, bpp = img.BytesPerPixel;
  bool top = order == Origin::TopLeft || order == Origin::TopRight;
  bool right = order == Origin::TopRight || order == Origin::BottomRight;
  Bytes out(img.Pixels.size());
  for (int fy = 0; fy < h; ++fy)
    for (int fx = 0; fx < w; ++fx) {
      // fx and fy count positions in the file, x and y positions in the picture. For a 4 x 3
      // picture stored bottom right, the first file pixel is x 3, y 2.
      int y = top ? fy : h - 1 - fy, x = right ? w - 1 - fx : fx;
      std::memcpy(&out[(size_t(fy) * w + fx) * bpp], &img.Pixels[(size_t(y) * w + x) * bpp], bpp);
    }
  return out;
}

// Run-length packets: runs of two or more equal pixels become repeat packets, everything else
// raw packets; at most 128 pixels a packet.
void EncodeRuns(Bytes& out, const uint8_t* px, int count, int bpp) {
  // Compares whole pixels, so with 4 bytes a pixel a differing attribute also ends a run.
  auto same = [&](int a, int b) { return std::memcmp(px + size_t(a) * bpp, px + size_t(b) * bpp, bpp) == 0; };
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      // The high bit marks a repeat packet and the low seven bits hold the count less one: a run
      // of 2 gives 129, a run of 128 gives 255. One pixel follows.
      out.push_back(uint8_t(128 + run - 1));
      out.insert(out.end(), px + size_t(i) * bpp, px + size_t(i + 1) * bpp);
      i += run;
      continue;
    }
    // A raw packet stops just before a pixel that equals its successor, so the pair can start a
    // repeat packet. A A B C C becomes 129 A, 0 B, 129 C.
    int n = 1;
    while (i + n < count && n < 128 && !(i + n + 1 < count && same(i + n, i + n + 1))) ++n;
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), px + size_t(i) * bpp, px + size_t(i + n) * bpp);
    i += n;
  }
}

}  // namespace

Bytes EncodeTga(const TgaImage& img, const TgaOptions& o) {
  Bytes out;
  // Rounds up to whole bytes, so 15-bit entries take 2 bytes and 24-bit entries take 3.
  int entryBytes = (img.MapBits + 7) / 8;
  int entries = entryBytes ? int(img.Map.size()) / entryBytes : 0;
  // The length field is a single byte, so the ID may hold at most 255 characters.
  Put8(out, int(o.Id.size()));
  Put8(out, o.MapType >= 0 ? o.MapType : (entries > 0 ? 1 : 0));
  Put8(out, o.Type);
  Put16(out, entries > 0 ? img.MapFirst : 0);
  Put16(out, entries);
  Put8(out, entries > 0 ? img.MapBits : 0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, img.Width);
  Put16(out, img.Height);
  Put8(out, img.BytesPerPixel * 8);
  bool top = o.Order == Origin::TopLeft || o.Order == Origin::TopRight;
  bool right = o.Order == Origin::TopRight || o.Order == Origin::BottomRight;
  // The low four bits count attribute bits, 16 means right to left and 32 top to bottom. A
  // top-left picture with 8 attribute bits gives 40. The flags must agree with the order FileOrder
  // used below.
  Put8(out, (o.AttribBits & 15) | (right ? 16 : 0) | (top ? 32 : 0));
  out.insert(out.end(), o.Id.begin(), o.Id.end());
  out.insert(out.end(), img.Map.begin(), img.Map.end());
  Bytes px = FileOrder(img, o.Order);
  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
  if (o.Type >= 9) {
    if (o.RunsAcrossLines) {
      EncodeRuns(out, px.data(), img.Width * img.Height, img.BytesPerPixel);
    } else {
      // Encoding each line on its own makes packets end at line ends, so a reader can decode line
      // by line.
      for (int y = 0; y < img.Height; ++y)
        EncodeRuns(out, px.data() + size_t(y) * img.Width * img.BytesPerPixel, img.Width, img.BytesPerPixel);
    }
  } else {
    out.insert(out.end(), px.begin(), px.end());
  }
  if (o.Footer) {
    Put32(out, 0);  // no extension area
    Put32(out, 0);  // no developer area
    const char sig[] = "TRUEVISION-XFILE.";
    // The 17 characters and the closing zero follow two 4-byte offsets, which makes the footer 26
    // bytes and the last thing in the file.
    out.insert(out.end(), sig, sig + 17);
    Put8(out, 0);
  }
  return out;
}

TgaImage TrueColour(const Canvas& c, int bits) {
  TgaImage img;
  img.Width = c.Width;
  img.Height = c.Height;
  img.BytesPerPixel = bits / 8;
  img.Pixels.reserve(size_t(c.Width) * c.Height * img.BytesPerPixel);
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      if (bits == 16) {
        // Rounds a component to 0..31 after clamping it; 0.5 gives 15.5 + 0.5 = 16.
        auto five = [&](int ch) { return int(Floor(Clamp01(ch == 0 ? c.At(x, y).R : (ch == 1 ? c.At(x, y).G : c.At(x, y).B)) * 31 + 0.5)); };
        // Blue sits in the low bits and red in bits 10 to 14; alpha becomes one bit, set from 128
        // up.
        int word = five(2) | (five(1) << 5) | (five(0) << 10) | (c.AlphaByte(x, y) >= 128 ? 0x8000 : 0);
        Put16(img.Pixels, word);
        continue;
      }
      img.Pixels.push_back(c.Byte(x, y, 2));
      img.Pixels.push_back(c.Byte(x, y, 1));
      img.Pixels.push_back(c.Byte(x, y, 0));
      if (bits == 32) img.Pixels.push_back(c.AlphaByte(x, y));
    }
  return img;
}

namespace {

struct ColourCount {
  uint32_t Rgb;
  uint32_t Count;
};
// Colours are packed as 0xRRGGBB, so channel 0 is red, 1 green and 2 blue.
int Channel(uint32_t rgb, int ch) { return int((rgb >> (16 - 8 * ch)) & 255); }

// A half-open slice of the colour list, with its channel limits and pixel count. Measure must run
// again whenever the range changes, because Score and WidestChannel read the stored values.
struct Box {
  size_t Begin, End;  // range in the sorted colour list
  int Lo[3], Hi[3];
  uint64_t Pixels;
  void Measure(const std::vector<ColourCount>& cs) {
    Pixels = 0;
    for (int ch = 0; ch < 3; ++ch) {
      Lo[ch] = 255;
      Hi[ch] = 0;
    }
    for (size_t i = Begin; i < End; ++i) {
      Pixels += cs[i].Count;
      for (int ch = 0; ch < 3; ++ch) {
        Lo[ch] = std::min(Lo[ch], Channel(cs[i].Rgb, ch));
        Hi[ch] = std::max(Hi[ch], Channel(cs[i].Rgb, ch));
      }
    }
  }
  // The strict comparison resolves ties in favour of the earlier channel, red before green before
  // blue.
  int WidestChannel() const {
    int best = 0;
    for (int ch = 1; ch < 3; ++ch)
      if (Hi[ch] - Lo[ch] > Hi[best] - Lo[best]) best = ch;
    return best;
  }
  // Weighs colour spread by pixel count, so a large area with varied colours is split before a few
  // stray pixels.
  uint64_t Score() const { return uint64_t(Hi[WidestChannel()] - Lo[WidestChannel()]) * Pixels; }
};

}  // namespace

TgaImage ColourMapped(const Canvas& c, int colours) {
  std::vector<uint32_t> rgb(size_t(c.Width) * c.Height);
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x)
      rgb[size_t(y) * c.Width + x] = (uint32_t(c.Byte(x, y, 0)) << 16) | (uint32_t(c.Byte(x, y, 1)) << 8) | c.Byte(x, y, 2);
  std::vector<uint32_t> sorted = rgb;
  std::sort(sorted.begin(), sorted.end());
  std::vector<ColourCount> cs;
  // Equal colours lie side by side after the sort, so one pass merges them into distinct colours
  // with counts.
  for (uint32_t v : sorted) {
    if (!cs.empty() && cs.back().Rgb == v) ++cs.back().Count;
    else cs.push_back({v, 1});
  }
  std::vector<Box> boxes(1);
  boxes[0].Begin = 0;
  boxes[0].End = cs.size();
  boxes[0].Measure(cs);
  while (int(boxes.size()) < colours) {
    // The value boxes.size() stands for no choice yet; only boxes with two or more colours can be
    // picked.
    size_t pick = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].End - boxes[i].Begin > 1 && (pick == boxes.size() || boxes[i].Score() > boxes[pick].Score())) pick = i;
    // Each box now holds one colour, so a picture with no more colours than the limit keeps them
    // exactly.
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    int ch = b.WidestChannel();
    // Reorders only this box's slice, so the ranges of other boxes stay valid. The tie-break on
    // the full colour leaves no equal elements, so the result doesn't depend on the sort
    // algorithm.
    std::sort(cs.begin() + b.Begin, cs.begin() + b.End, [ch](const ColourCount& l, const ColourCount& r) {
      int a = Channel(l.Rgb, ch), bb = Channel(r.Rgb, ch);
      return a != bb ? a < bb : l.Rgb < r.Rgb;
    });
    // The lower part takes colours while its pixel count stays within half, and at least one
    // colour is left for the upper part.
    uint64_t half = b.Pixels / 2, acc = 0;
    size_t cut = b.Begin;
    while (cut < b.End - 1 && acc + cs[cut].Count <= half) acc += cs[cut++].Count;
    // A heavy first colour would leave the lower part empty. With counts 5, 1, 1, 1 half is 4 and
    // nothing fits, so the cut moves behind that colour.
    if (cut == b.Begin) cut = b.Begin + 1;
    Box lo = b, hi = b;
    lo.End = cut;
    hi.Begin = cut;
    lo.Measure(cs);
    hi.Measure(cs);
    boxes[pick] = lo;
    boxes.push_back(hi);
  }
  TgaImage img;
  img.Width = c.Width;
  img.Height = c.Height;
  img.BytesPerPixel = 1;
  // Palette entries: the count-weighted mean of each box; a lookup from colour to index.
  std::vector<std::pair<uint32_t, uint8_t>> lookup;
  for (size_t bi = 0; bi < boxes.size(); ++bi) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = boxes[bi].Begin; i < boxes[bi].End; ++i) {
      for (int ch = 0; ch < 3; ++ch) sum[ch] += uint64_t(Channel(cs[i].Rgb, ch)) * cs[i].Count;
      lookup.push_back({cs[i].Rgb, uint8_t(bi)});
    }
    uint64_t n = boxes[bi].Pixels;
    // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3. Channels run backwards
    // because the map stores blue first.
    for (int ch = 2; ch >= 0; --ch) img.Map.push_back(uint8_t((sum[ch] + n / 2) / n));
  }
  std::sort(lookup.begin(), lookup.end());
  img.Pixels.reserve(rgb.size());
  for (uint32_t v : rgb) {
    // Each colour lies in exactly one box, and every pixel's colour is in the table, so searching
    // with index 0 lands on its entry.
    auto it = std::lower_bound(lookup.begin(), lookup.end(), std::make_pair(v, uint8_t(0)));
    img.Pixels.push_back(it->second);
  }
  return img;
}

TgaImage GreyIndexed(const Plane& p) {
  TgaImage img;
  img.Width = p.Width;
  img.Height = p.Height;
  img.BytesPerPixel = 1;
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) img.Map.push_back(uint8_t(i));
  for (double v : p.V) img.Pixels.push_back(ToByte(v));
  return img;
}

Bytes IntendedRgb(const TgaImage& img) {
  Bytes out;
  size_t n = size_t(img.Width) * img.Height;
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &img.Pixels[i * img.BytesPerPixel];
    switch (img.BytesPerPixel) {
      case 1: {
        // Undoes the MapFirst offset: with a first entry of 16, pixel value 18 reads map entry 2.
        // The map must have 3-byte entries.
        int e = p[0] - img.MapFirst;
        const uint8_t* m = &img.Map[size_t(e) * 3];
        out.insert(out.end(), {m[2], m[1], m[0]});
        break;
      }
      case 2: {
        int w = p[0] | (p[1] << 8);
        // Adding 15 rounds the division by 31, so 16 becomes 4095 / 31 = 132 and 31 becomes 255.
        auto wide = [](int v) { return uint8_t((v * 255 + 15) / 31); };
        out.insert(out.end(), {wide((w >> 10) & 31), wide((w >> 5) & 31), wide(w & 31)});
        break;
      }
      default: out.insert(out.end(), {p[2], p[1], p[0]});
    }
  }
  return out;
}

Bytes EncodePalette(const uint8_t rgb63[768]) { return Bytes(rgb63, rgb63 + 768); }

Bytes EncodePcx(int width, int height, const Bytes& indices, const Bytes& paletteRgb) {
  Bytes out;
  Put8(out, 10);  // manufacturer
  Put8(out, 5);   // version 3.0 with a 256-colour palette
  Put8(out, 1);   // run-length encoding
  Put8(out, 8);   // bits per pixel
  Put16(out, 0);
  Put16(out, 0);
  // The window holds the last column and line, not the size, so 320 is stored as 319.
  Put16(out, width - 1);
  Put16(out, height - 1);
  Put16(out, 72);
  Put16(out, 72);
  out.resize(out.size() + 48, 0);  // 16-colour palette
  Put8(out, 0);                    // reserved
  Put8(out, 1);                    // planes
  Put16(out, width);               // bytes per line (even widths only in the corpus)
  Put16(out, 1);                   // colour palette
  // Pads the 70 bytes written so far to the fixed 128-byte header.
  out.resize(128, 0);
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      uint8_t v = indices[size_t(y) * width + x];
      int run = 1;
      while (x + run < width && run < 63 && indices[size_t(y) * width + x + run] == v) ++run;
      // Bytes with both top bits set are counts, leaving six bits and a longest run of 63. A
      // single 0xD0 must therefore be written as C1 D0, while a single 0x3F stands alone.
      if (run > 1 || v >= 0xC0) {
        Put8(out, 0xC0 | run);
      }
      Put8(out, v);
      x += run;
    }
  }
  Put8(out, 0x0C);
  out.insert(out.end(), paletteRgb.begin(), paletteRgb.end());
  return out;
}

Bytes JfifHeader(int width, int height) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  for (int t = 0; t < 2; ++t) {
    out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, uint8_t(t)});
    // Values stay within 2 to 41, so no table entry is zero, and the t term makes the two tables
    // differ.
    for (int i = 0; i < 64; ++i) out.push_back(uint8_t(2 + ((i * 7 + t * 13) % 40)));
  }
  // Frame header at offset 158: 8-bit samples, height, width, three components.
  out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                         uint8_t(width), 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
  // The end marker follows the frame header directly; there is no scan data, so the file carries
  // only dimensions and tables.
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}
