// tests/data/data_peers_test.cpp: other readers (ImageMagick, netpbm, Pillow, lib3ds) find in our files exactly the pixels and meshes the generator meant
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>
#if CORVID_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#endif

#include "dataset.h"
#include "pictures.h"
#include "scenes.h"
#include "tests/support/support.h"

namespace {

// A binary PPM (P6) as 8-bit RGB; comments allowed in the header. False if it is not one.
bool ParsePpm(const std::string& s, int& w, int& h, Bytes& rgb) {
  size_t i = 0;
  int fields[4] = {0, 0, 0, 0};
  for (int f = 0; f < 4; ++f) {
    while (i < s.size() && (std::isspace(uint8_t(s[i])) || s[i] == '#')) {
      if (s[i] == '#')
        while (i < s.size() && s[i] != '\n') ++i;
      else
        ++i;
    }
    if (f == 0) {
      if (s.compare(i, 2, "P6") != 0) return false;
      i += 2;
      continue;
    }
    while (i < s.size() && std::isdigit(uint8_t(s[i]))) fields[f] = fields[f] * 10 + (s[i++] - '0');
  }
  ++i;
  w = fields[1];
  h = fields[2];
  int maxval = fields[3];
  if (maxval <= 0 || maxval > 255 || s.size() < i + size_t(w) * h * 3) return false;
  rgb.resize(size_t(w) * h * 3);
  for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = uint8_t((uint8_t(s[i + k]) * 255 + maxval / 2) / maxval);
  return true;
}

std::string WriteTemp(const TempDir& dir, const std::string& name, const Bytes& data) {
  std::string path = dir / name;
  WriteFileBytes(path, std::string(data.begin(), data.end()));
  return path;
}

// The ImageMagick command that gives the picture as the show would see it (orientation applied).
std::string MagickCommand(const std::string& path) {
  return "convert '" + path + "' -auto-orient -alpha off -depth 8 ppm:- 2>/dev/null";
}

bool MagickReadsTga() {
  static int ok = -1;
  if (ok < 0) {
    TempDir dir;
    TgaImage img;
    img.Width = img.Height = 1;
    img.Pixels = {10, 20, 30};
    std::string path = WriteTemp(dir, "probe.tga", EncodeTga(img, TgaOptions{}));
    int w = 0, h = 0;
    Bytes rgb;
    ok = ParsePpm(RunCommand(MagickCommand(path)), w, h, rgb) && w == 1 && rgb[0] == 30 ? 1 : 0;
  }
  return ok == 1;
}

// The generator's pictures, drawn once for all the tests of this file.
const std::vector<TgaImage>& Drawn() {
  static std::vector<TgaImage> images;
  if (images.empty())
    for (const PictureFile& p : Pictures()) images.push_back(p.Make());
  return images;
}

bool NetpbmPresent() { return std::system("command -v tgatoppm >/dev/null 2>&1") == 0; }

// Compare decoded RGB with what was meant; 16-bit pictures may round their 5-bit widening
// differently by one step.
void ExpectPixels(const Bytes& got, const Bytes& want, int tolerance, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(int(got[i]) - int(want[i])) > tolerance && bad++ == 0) first = i;
  EXPECT_EQ(bad, 0u) << what << ": first difference at pixel " << first / 3 << ", got " << int(got[first])
                     << " want " << int(want[first]);
}

Bytes Mirrored(const Bytes& rgb, int w, int h) {
  Bytes out(rgb.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) out[(size_t(y) * w + x) * 3 + k] = rgb[(size_t(y) * w + (w - 1 - x)) * 3 + k];
  return out;
}

// Every picture written to a file, decoded by a peer command, compared with the meant pixels.
// A peer that ignores the right-to-left bit shows such lines as stored.
void DecodeEveryPicture(std::string (*command)(const std::string&), bool honoursRightToLeft) {
  TempDir dir;
  for (size_t i = 0; i < Pictures().size(); ++i) {
    const PictureFile& p = Pictures()[i];
    const TgaImage& img = Drawn()[i];
    std::string path = WriteTemp(dir, p.Name, EncodeTga(img, p.Options));
    int w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(ParsePpm(RunCommand(command(path)), w, h, rgb)) << p.Name;
    ASSERT_EQ(w, img.Width) << p.Name;
    ASSERT_EQ(h, img.Height) << p.Name;
    Bytes want = IntendedRgb(img);
    bool rightToLeft = p.Options.Order == Origin::TopRight || p.Options.Order == Origin::BottomRight;
    if (rightToLeft && !honoursRightToLeft) want = Mirrored(want, img.Width, img.Height);
    ExpectPixels(rgb, want, img.BytesPerPixel == 2 ? 1 : 0, p.Name);
  }
}

std::string NetpbmCommand(const std::string& path) { return "tgatoppm '" + path + "' 2>/dev/null"; }

// The Python that has Pillow: the one on the PATH, else the system's own (where the Debian
// package puts it); empty when neither imports it.
const std::string& PillowPython() {
  static std::string python = [] {
    for (const char* candidate : {"python3", "/usr/bin/python3"})
      if (std::system((std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) return std::string(candidate);
    return std::string();
  }();
  return python;
}

std::string PillowCommand(const std::string& path) {
  return PillowPython() + " '" + PILLOW_TO_PPM + "' '" + path + "' 2>/dev/null";
}

}  // namespace

TEST(Peers, ImageMagickDecodesEveryPictureToTheMeantPixels) {
  if (!MagickReadsTga()) GTEST_SKIP() << "ImageMagick's convert with TGA support is not on the PATH";
  DecodeEveryPicture(MagickCommand, true);
}

TEST(Peers, NetpbmDecodesEveryPictureToTheMeantPixels) {
  if (!NetpbmPresent()) GTEST_SKIP() << "netpbm's tgatoppm is not on the PATH";
  DecodeEveryPicture(NetpbmCommand, false);  // tgatoppm keeps right-to-left lines as stored
}

TEST(Peers, PillowDecodesEveryPictureToTheMeantPixels) {
  if (PillowPython().empty()) GTEST_SKIP() << "Python's Pillow (python3-pil) is not installed";
  DecodeEveryPicture(PillowCommand, true);
}

TEST(Peers, EveryCorpusVariantOfAPictureDecodesAlike) {
  if (!MagickReadsTga()) GTEST_SKIP() << "ImageMagick's convert with TGA support is not on the PATH";
  TempDir dir;
  // Group the seeds by what they hold: colour-mapped, grey, or true colour of one depth.
  std::map<std::string, Bytes> reference;
  int checked = 0;
  for (const DataFile& f : MakeCorpus()) {
    std::string n = f.Name;
    if (n.compare(0, 8, "tga/type") != 0) continue;
    int type = std::atoi(n.c_str() + 8);
    if (type == 11) continue;  // run-length grey: a seed for the reader's refusal
    size_t dash = n.find('-');
    int bits = std::atoi(n.c_str() + dash + 1);
    std::string group = type == 3 ? "grey" : (type == 1 || type == 9 ? "mapped" : "true" + std::to_string(bits));
    std::string path = WriteTemp(dir, "seed.tga", f.Data);
    int w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(ParsePpm(RunCommand(MagickCommand(path)), w, h, rgb)) << n;
    EXPECT_TRUE(w == 4 && h == 3) << n;
    if (!reference.count(group)) {
      reference[group] = rgb;
      continue;
    }
    ExpectPixels(rgb, reference[group], 0, n);
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(Peers, Lib3dsReadsTheMeshesWritten) {
#if !CORVID_HAVE_LIB3DS
  GTEST_SKIP() << "lib3ds (lib3ds-dev) was not found when the tests were built";
#else
  struct Named { const char* Name; Scene (*Make)(); };
  TempDir dir;
  for (Named n : {Named{"tunnel", Tube}, Named{"trapa", Staircase}, Named{"baller", BallCluster}}) {
    SCOPED_TRACE(n.Name);
    Scene s = n.Make();
    std::string path = WriteTemp(dir, std::string(n.Name) + ".3ds", Encode3ds(s));
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    ASSERT_NE(file, nullptr);
    std::map<std::string, Lib3dsMesh*> meshes;
    for (Lib3dsMesh* m = file->meshes; m; m = m->next) meshes[m->name] = m;
    EXPECT_EQ(meshes.size(), s.Meshes.size());
    for (const Mesh& mesh : s.Meshes) {
      SCOPED_TRACE(mesh.Name);
      ASSERT_TRUE(meshes.count(mesh.Name));
      Lib3dsMesh* m = meshes[mesh.Name];
      ASSERT_EQ(m->points, mesh.Vertices.size());
      ASSERT_EQ(m->faces, mesh.Faces.size());
      for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
        // The file holds y and z exchanged.
        EXPECT_EQ(m->pointL[i].pos[0], float(mesh.Vertices[i].X));
        EXPECT_EQ(m->pointL[i].pos[1], float(mesh.Vertices[i].Z));
        EXPECT_EQ(m->pointL[i].pos[2], float(mesh.Vertices[i].Y));
      }
      for (size_t i = 0; i < mesh.Faces.size(); ++i) {
        const Face& f = mesh.Faces[i];
        EXPECT_EQ(m->faceL[i].points[0], f.A);
        EXPECT_EQ(m->faceL[i].points[1], f.B);
        EXPECT_EQ(m->faceL[i].points[2], f.C);
        EXPECT_EQ(m->faceL[i].flags & 7, f.Flags);
        EXPECT_STREQ(m->faceL[i].material, "WIRE");
      }
    }
    lib3ds_file_free(file);
  }
#endif
}

namespace {
const TgaImage& DrawnPicture(const std::string& name) {
  for (size_t i = 0; i < Pictures().size(); ++i)
    if (Pictures()[i].Name == name) return Drawn()[i];
  static TgaImage none;
  ADD_FAILURE() << name << " is not in the picture list";
  return none;
}
}  // namespace

TEST(Pictures, KeepWhatTheirScenesNeed) {
  // The ball sprite: its blue byte is the light, full in the middle, nothing at the rim.
  const TgaImage& kule = DrawnPicture("kule.tga");
  Bytes k = IntendedRgb(kule);
  auto blue = [&](int x, int y) { return int(k[(size_t(y) * kule.Width + x) * 3 + 2]); };
  int cx = kule.Width / 2, cy = kule.Height / 2;
  EXPECT_GE(blue(cx, cy), 240);
  EXPECT_EQ(blue(0, 0), 0);
  EXPECT_LT(blue(0, cy), blue(cx / 2, cy));
  EXPECT_LT(blue(cx / 2, cy), blue(cx, cy));

  // The scrolling logo: the step from its last column to its first is no harder than its neighbours.
  const TgaImage& logo = DrawnPicture("vintlogo.tga");
  Bytes l = IntendedRgb(logo);
  auto step = [&](int a, int b) {
    long d = 0;
    for (int y = 0; y < logo.Height; ++y)
      for (int c = 0; c < 3; ++c)
        d += std::abs(int(l[(size_t(y) * logo.Width + a) * 3 + c]) - int(l[(size_t(y) * logo.Width + b) * 3 + c]));
    return d;
  };
  int w = logo.Width;
  long seam = step(w - 1, 0);
  long local = std::max(std::max(step(w - 3, w - 2), step(w - 2, w - 1)), std::max(step(0, 1), step(1, 2)));
  EXPECT_LE(seam, 2 * local + 6 * logo.Height);

  // Credits: white text on black, so most of the screen adds no light at all.
  for (const char* name : {"credit1.tga", "credit2.tga", "credit3.tga"}) {
    const TgaImage& c = DrawnPicture(name);
    size_t black = 0, white = 0;
    for (uint8_t v : c.Pixels) {
      black += v == 0;
      white += v == 255;
    }
    EXPECT_GT(black, c.Pixels.size() * 7 / 10) << name;
    EXPECT_GT(white, 200u) << name;
  }
}
