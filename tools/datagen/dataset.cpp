// tools/datagen/dataset.cpp: the data set (pictures, palettes, scenes) and the small seed files of every reader
#include "dataset.h"

#include <sys/stat.h>

#include "mesh.h"
#include "pictures.h"
#include "scenes.h"
#include "tools/write_file.h"

// Builds lists of named files in memory and then writes such a list below a folder. MakeDataSet
// encodes the generated pictures and palettes, and turns each scene into a .3ds and a .vuc file
// from one Scene object, so the pair agrees. MakeCorpus sends tiny pictures and scenes through the
// same encoders, varying header fields and packet layouts. WriteAll takes either list and turns a
// slash in a name into a subfolder.
std::vector<DataFile> MakeDataSet() {
  std::vector<DataFile> out;
  for (const PictureFile& p : Pictures()) out.push_back({p.Name, EncodeTga(p.Make(), p.Options)});
  out.push_back({"3dpal.pal", CoolPalette()});
  out.push_back({"gol.pal", WarmPalette()});
  struct Named { const char* Name; Scene (*Make)(); };
  for (Named n : {Named{"tunnel", Tube}, Named{"trapa", Staircase}, Named{"baller", BallCluster}}) {
    Scene s = n.Make();
    out.push_back({std::string(n.Name) + ".3ds", Encode3ds(s)});
    out.push_back({std::string(n.Name) + ".vuc", EncodeTracks(s)});
  }
  return out;
}

namespace {

const char* OrderName(Origin o) {
  switch (o) {
    case Origin::BottomLeft: return "bl";
    case Origin::BottomRight: return "br";
    case Origin::TopLeft: return "tl";
    default: return "tr";
  }
}

// A 4 x 3 picture with distinct pixels, in the stored form of the given depth.
TgaImage TinyPicture(int bits) {
  Canvas c(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // Two equal neighbours in the top line give run-length repeat packets.
      int k = (y == 0 && x < 2) ? 0 : y * 4 + x;
      // Red rises with k while green falls, so different k never share a colour; k ends at 11,
      // which makes red 1 and green 0.
      c.At(x, y) = Rgb{k / 11.0, 1 - k / 11.0, (k % 3) / 2.0};
      // Odd k is opaque and even k clear, so both states of the 16-bit attribute bit occur.
      c.Alpha[size_t(y) * 4 + x] = (k % 2) ? 1.0 : 0.0;
    }
  // Only 11 distinct colours exist, below the limit of 16, so each keeps its own palette entry and
  // the indices run from 0 to 10.
  if (bits == 8) {
    TgaImage img = ColourMapped(c, 16);
    return img;
  }
  return TrueColour(c, bits);
}

// At most three meshes, the length of the name table. The squares are 20 wide and start 30 apart,
// so the second spans x 30 to 50.
Scene TinyScene(int meshes, int frames) {
  Scene s;
  s.Frames = frames;
  const char* names[] = {"Alpha", "Beta", "Gamma"};
  for (int m = 0; m < meshes; ++m) {
    Mesh mesh;
    mesh.Name = names[m];
    double x = m * 30.0;
    int a = mesh.AddVertex({x, 0, 0}), b = mesh.AddVertex({x + 20, 0, 0}), c = mesh.AddVertex({x + 20, 20, 0}),
        d = mesh.AddVertex({x, 20, 0});
    mesh.AddQuad(a, b, c, d);
    mesh.Pivot = {x, 0, 0};
    s.Meshes.push_back(mesh);
    // One matrix per frame; Placement grows in step with Meshes, so index m means the same mesh in
    // both.
    std::vector<M4> place(frames);
    for (int f = 0; f < frames; ++f) place[f] = M4::Translate({x, 0, 0}) * M4::RotateY(10.0 * f);
    s.Placement.push_back(place);
  }
  s.Camera.resize(frames);
  for (int f = 0; f < frames; ++f) {
    s.Camera[f].Eye = {0, 0, -255};
    s.Camera[f].Roll = f * 5.0;
  }
  return s;
}

}  // namespace

std::vector<DataFile> MakeCorpus() {
  std::vector<DataFile> out;
  // TGA: every type, depth, order, with and without the footer and the ID field.
  struct Kind { int Type; std::vector<int> Bits; };
  for (const Kind& k : {Kind{1, {8}}, Kind{2, {16, 24, 32}}, Kind{3, {8}}, Kind{9, {8}}, Kind{10, {16, 24, 32}}})
    for (int bits : k.Bits)
      for (Origin o : {Origin::BottomLeft, Origin::BottomRight, Origin::TopLeft, Origin::TopRight})
        for (int extra = 0; extra < 4; ++extra) {
          TgaImage img = TinyPicture(bits);
          // Without a map EncodeTga writes map type 0 and zero entries, and the indices are left
          // to serve as grey levels.
          if (k.Type == 3) img.Map.clear();
          TgaOptions opt;
          opt.Type = k.Type;
          opt.Order = o;
          // The two low bits of extra are separate switches: 1 is footer only, 2 is ID only, 3 is
          // both.
          opt.Footer = extra & 1;
          if (extra & 2) opt.Id = "seed";
          opt.AttribBits = bits == 32 ? 8 : (bits == 16 ? 1 : 0);
          std::string name = "tga/type" + std::to_string(k.Type) + "-" + std::to_string(bits) + "-" + OrderName(o) +
                             (opt.Footer ? "-footer" : "") + (extra & 2 ? "-id" : "") + ".tga";
          out.push_back({name, EncodeTga(img, opt)});
        }
  {
    // A map placed from entry 16 on, a map with map type 0, runs across lines, a cut-off file.
    TgaImage img = TinyPicture(8);
    img.MapFirst = 16;
    // Indices 0 to 10 become 16 to 26, matching the first entry number in the header.
    for (uint8_t& p : img.Pixels) p = uint8_t(p + 16);
    TgaOptions opt;
    opt.Type = 1;
    out.push_back({"tga/map-first16.tga", EncodeTga(img, opt)});
    // This overrides the type byte alone; the entry count and the map bytes are still written.
    opt.MapType = 0;
    img = TinyPicture(8);
    out.push_back({"tga/map-type0.tga", EncodeTga(img, opt)});
    TgaOptions rle;
    rle.Type = 10;
    rle.RunsAcrossLines = true;
    // Stored bottom line first, the 12 pixels become a raw packet of 8, a repeat of 2 and a raw
    // packet of 2; the first one spans two lines of 4.
    Bytes across = EncodeTga(TinyPicture(24), rle);
    out.push_back({"tga/rle-across-lines.tga", across});
    // The last packet is a count byte and six pixel bytes, so the cut leaves the count and one
    // byte of its first pixel.
    across.resize(across.size() - 5);
    out.push_back({"tga/rle-cut.tga", across});
    TgaOptions grey;
    grey.Type = 11;
    TgaImage g = TinyPicture(8);
    g.Map.clear();
    out.push_back({"tga/type11-8.tga", EncodeTga(g, grey)});
  }
  // PCX: a tiny picture, runs, values that need a run of one, a palette at the end.
  {
    Bytes pal(768);
    for (int i = 0; i < 256; ++i) {
      pal[i * 3] = uint8_t(i);
      pal[i * 3 + 1] = uint8_t(255 - i);
      pal[i * 3 + 2] = uint8_t((i * 7) & 255);
    }
    Bytes a = {1, 2, 3, 4, 5, 6, 7, 8};
    out.push_back({"pcx/tiny-4x2.pcx", EncodePcx(4, 2, a, pal)});
    Bytes b(16 * 8);
    // The 40 equal bytes are stored as runs of 16, 16 and 8, since EncodePcx ends runs at each
    // line.
    for (int i = 0; i < 16 * 8; ++i) b[i] = uint8_t(i < 40 ? 9 : (i * 13) & 255);
    out.push_back({"pcx/runs-16x8.pcx", EncodePcx(16, 8, b, pal)});
    Bytes c(8 * 4, 0xD0);
    c[3] = 0xC1;
    c[5] = 0x3F;
    out.push_back({"pcx/high-values-8x4.pcx", EncodePcx(8, 4, c, pal)});
  }
  out.push_back({"jpg/jfif-320x200.jpg", JfifHeader(320, 200)});
  out.push_back({"jpg/jfif-16x16.jpg", JfifHeader(16, 16)});
  {
    uint8_t grey[768];
    // Entry n gets level n >> 2, so 256 entries cover 0 to 63 in steps of four.
    for (int i = 0; i < 768; ++i) grey[i] = uint8_t((i / 3) >> 2);
    out.push_back({"pal/grey.pal", EncodePalette(grey)});
    out.push_back({"pal/cool.pal", CoolPalette()});
    out.push_back({"pal/warm.pal", WarmPalette()});
  }
  struct SceneSeed { const char* Name; int Meshes, Frames; };
  for (SceneSeed s : {SceneSeed{"one", 1, 3}, SceneSeed{"two", 2, 2}, SceneSeed{"three", 3, 1}}) {
    Scene sc = TinyScene(s.Meshes, s.Frames);
    out.push_back({std::string("3ds/") + s.Name + ".3ds", Encode3ds(sc)});
    out.push_back({std::string("vuc/") + s.Name + ".vuc", EncodeTracks(sc)});
  }
  return out;
}

bool WriteAll(const std::string& dir, const std::vector<DataFile>& files) {
  // The result is ignored because the folder may already exist; a folder that is really absent
  // shows up when the first file is written.
  mkdir(dir.c_str(), 0777);
  for (const DataFile& f : files) {
    size_t slash = f.Name.rfind('/');
    // Creates a single level, so a name may hold one subfolder but not a nested path.
    if (slash != std::string::npos) mkdir((dir + "/" + f.Name.substr(0, slash)).c_str(), 0777);
    if (!WriteFileAtomic(dir + "/" + f.Name, f.Data)) return false;
  }
  return true;
}
