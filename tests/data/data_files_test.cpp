// tests/data/data_files_test.cpp: the generator writes the same bytes every run, every file of the asset list with the sizes, types and palettes the show relies on
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dataset.h"
#include "tests/support/support.h"

namespace {

// Checks the generated data along two routes: running the generator program into temporary
// folders, and calling MakeDataSet inside the test process. The first test ties the routes
// together by comparing bytes, so what the later tests find in the in-process files also holds for
// the files the program writes. Those tests share one cached set and decode its pictures, palettes
// and tracks with small readers that do no bounds checks, so sizes have to be asserted before
// fields are read. The last test runs the program in its corpus mode and checks that separate set
// of seed files.
const char* const AssetNames[] = {
    "colars3.tga", "vintekka.tga", "elect.tga", "colars.tga", "credit1.tga", "credit2.tga", "credit3.tga",
    "kule.tga", "bak1.tga", "help.tga", "god.tga", "affect.tga", "kaill1.tga", "kaill2.tga", "kailloye.tga",
    "munn.tga", "tryne.tga", "greets.tga", "final.tga", "bil1.tga", "bil2.tga", "bil3.tga", "mask.tga",
    "vintlogo.tga", "smalt.tga", "smalb.tga", "3dpal.pal", "gol.pal", "tunnel.3ds", "tunnel.vuc", "trapa.3ds",
    "trapa.vuc", "baller.3ds", "baller.vuc"};

// Little-endian: the bytes 0x40 0x01 give 64 + 256 = 320. The uint8_t casts keep a byte of 0x80 or
// more from being sign-extended where char is signed.
int Word(const std::string& b, size_t at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); }
// Each byte is widened to uint32_t before its shift, so that a high top byte does not land in the
// sign bit of an int.
int32_t Long(const std::string& b, size_t at) {
  return int32_t(uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
                 (uint32_t(uint8_t(b[at + 3])) << 24));
}

// Keyed by bare file name, so that the contents of two different folders can be compared entry by
// entry.
std::map<std::string, std::string> ReadFolder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

// Filled on the first call and kept for the whole run, so the references the tests hold stay
// valid. Being const, it is read with at(), which throws on an unknown name and so fails the test.
const std::map<std::string, std::string>& Generated() {
  static std::map<std::string, std::string> files;
  if (files.empty())
    for (const DataFile& f : MakeDataSet()) files[f.Name] = std::string(f.Data.begin(), f.Data.end());
  return files;
}

// The numbers are raw header values; Footer alone comes from the end of the file.
struct TgaHeader {
  int IdLength, MapType, Type, MapFirst, MapLength, MapBits, Width, Height, Bits, Descriptor;
  bool Footer;
};
// Needs at least 18 bytes. The initialisers follow the order of the members, and bytes 8 to 11,
// the picture's origin, are skipped.
TgaHeader Header(const std::string& b) {
  TgaHeader h{uint8_t(b[0]), uint8_t(b[1]), uint8_t(b[2]), Word(b, 3), Word(b, 5), uint8_t(b[7]), Word(b, 12),
              Word(b, 14), uint8_t(b[16]), uint8_t(b[17]), false};
  // A TGA footer is 26 bytes: two 4-byte offsets, the 16-character signature, a dot and a zero, so
  // the signature starts 18 bytes before the end. The size test comes first because the
  // subtraction would wrap around on a shorter file.
  h.Footer = b.size() >= 26 && b.compare(b.size() - 18, 16, "TRUEVISION-XFILE") == 0;
  return h;
}

}  // namespace

TEST(DataSet, TwoRunsWriteTheSameBytesAndOnlyTheAssetList) {
  TempDir a, b;
  ASSERT_EQ(std::system((std::string(DATAGEN_EXE) + " " + a.Path()).c_str()), 0);
  ASSERT_EQ(std::system((std::string(DATAGEN_EXE) + " " + b.Path()).c_str()), 0);
  auto first = ReadFolder(a.Path()), second = ReadFolder(b.Path());
  std::set<std::string> expected(std::begin(AssetNames), std::end(AssetNames)), names;
  for (const auto& [name, bytes] : first) names.insert(name);
  EXPECT_EQ(names, expected);  // no temporary file is left behind
  for (const auto& [name, bytes] : first) {
    // Checked before second[name], which would otherwise quietly insert an empty entry.
    ASSERT_TRUE(second.count(name)) << name;
    // Compared inside EXPECT_TRUE so that a failure prints the file's name and not two binary
    // strings.
    EXPECT_TRUE(bytes == second[name]) << name << " differs between two runs";
    EXPECT_TRUE(bytes == Generated().at(name)) << name << " differs from the in-process generator";
  }
}

TEST(DataSet, PicturesHaveTheSizesAndDepthsTheScenesUse) {
  // Limits are inclusive; equal ones demand an exact size, while a maximum of 319 by 199 keeps a
  // picture smaller than the full screen.
  struct Need { const char* Name; int MinW, MaxW, MinH, MaxH; bool Grey; };
  const Need needs[] = {
      {"vintekka.tga", 320, 320, 200, 200, false}, {"colars.tga", 320, 320, 200, 200, false},
      {"kaill1.tga", 320, 320, 200, 200, false},   {"kaill2.tga", 320, 320, 200, 200, false},
      {"bak1.tga", 320, 320, 200, 200, false},     {"final.tga", 320, 320, 200, 200, false},
      {"tryne.tga", 320, 320, 200, 200, false},    {"credit1.tga", 320, 320, 200, 200, true},
      {"credit2.tga", 320, 320, 200, 200, true},   {"credit3.tga", 320, 320, 200, 200, true},
      {"mask.tga", 320, 320, 200, 200, true},      {"kule.tga", 16, 32, 16, 32, false},
      {"vintlogo.tga", 640, 640, 32, 64, false},   {"smalt.tga", 320, 320, 37, 37, false},
      {"smalb.tga", 320, 320, 37, 37, false},      {"bil1.tga", 120, 160, 70, 94, false},
      {"bil2.tga", 120, 160, 70, 94, false},       {"bil3.tga", 120, 160, 70, 94, false},
      {"help.tga", 64, 319, 32, 199, false},       {"god.tga", 64, 320, 32, 200, false},
      {"elect.tga", 64, 319, 64, 199, false},      {"colars3.tga", 64, 319, 64, 199, false},
      {"affect.tga", 1, 320, 1, 200, false},       {"kailloye.tga", 1, 320, 1, 200, false},
      {"munn.tga", 1, 320, 1, 200, false},         {"greets.tga", 1, 320, 1, 200, false}};
  const auto& files = Generated();
  for (const Need& n : needs) {
    SCOPED_TRACE(n.Name);
    const std::string& b = files.at(n.Name);
    ASSERT_GE(b.size(), 18u);
    TgaHeader h = Header(b);
    // 1 and 9 are colour-mapped, 2 and 10 true colour; 9 and 10 are the run-length forms.
    EXPECT_TRUE(h.Type == 1 || h.Type == 2 || h.Type == 9 || h.Type == 10);
    EXPECT_GE(h.Width, n.MinW);
    EXPECT_LE(h.Width, n.MaxW);
    EXPECT_GE(h.Height, n.MinH);
    EXPECT_LE(h.Height, n.MaxH);
    if (h.Type == 1 || h.Type == 9) {
      // Colour-mapped pictures carry a full 24-bit map; the grey ones map index i to (i, i, i),
      // because the scenes use their bytes directly as light.
      EXPECT_EQ(h.Bits, 8);
      EXPECT_EQ(h.MapBits, 24);
      // The map follows the 18-byte header and the id field. With no id, 256 entries end at 18 +
      // 768 = 786.
      ASSERT_GE(b.size(), size_t(18 + h.IdLength + h.MapLength * 3));
      if (n.Grey) {
        ASSERT_EQ(h.MapLength, 256);
        for (int i = 0; i < 256; ++i)
          for (int k = 0; k < 3; ++k) ASSERT_EQ(uint8_t(b[18 + h.IdLength + i * 3 + k]), i);
      }
    } else {
      // A picture marked grey has to be colour-mapped, so reaching this branch with one is a
      // failure.
      EXPECT_FALSE(n.Grey);
      EXPECT_TRUE(h.Bits == 16 || h.Bits == 24 || h.Bits == 32);
    }
  }
}

TEST(DataSet, PicturesExerciseEveryReaderPath) {
  std::set<int> types, orders, bits;
  bool footer = false, plain = false, id = false, attributes = false;
  for (const auto& [name, b] : Generated()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tga") != 0) continue;
    TgaHeader h = Header(b);
    types.insert(h.Type);
    // Bits 4 and 5 give the corner where the pixels start, and the low four bits count the
    // attribute bits. A descriptor of 0x28 gives order 2 (top left) and 8 attribute bits.
    orders.insert((h.Descriptor >> 4) & 3);
    bits.insert(h.Bits);
    (h.Footer ? footer : plain) = true;
    id = id || h.IdLength > 0;
    attributes = attributes || (h.Descriptor & 15) != 0;
  }
  // Equality works both ways: a missing kind fails, and so does one outside the list.
  EXPECT_EQ(types, (std::set<int>{1, 2, 9, 10}));
  EXPECT_EQ(orders, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(bits, (std::set<int>{8, 16, 24, 32}));
  EXPECT_TRUE(footer && plain && id && attributes);
  // Among the full-screen pictures: run-length true colour, 32 bits with attribute bits, colour-mapped.
  bool rle = false, attr32 = false, mapped = false;
  // The three properties may be spread over different pictures; one picture need not have them
  // all.
  for (const char* n : {"colars.tga", "kaill1.tga", "kaill2.tga", "bak1.tga", "final.tga"}) {
    TgaHeader h = Header(Generated().at(n));
    rle = rle || h.Type == 10;
    attr32 = attr32 || (h.Bits == 32 && (h.Descriptor & 15) == 8);
    mapped = mapped || h.Type == 1;
  }
  EXPECT_TRUE(rle && attr32 && mapped);
}

TEST(DataSet, RunLengthPicturesEndEveryPacketAtTheLineEnd) {
  int pictures = 0;
  for (const auto& [name, b] : Generated()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tga") != 0) continue;
    TgaHeader h = Header(b);
    if (h.Type != 9 && h.Type != 10) continue;
    ++pictures;
    const size_t bpp = size_t(h.Bits) / 8, end = b.size() - (h.Footer ? 26 : 0);
    // Map entries are rounded up to whole bytes: 24 bits take 3, 15 bits take 2. Without a map the
    // length is 0 and nothing is added.
    size_t at = 18 + size_t(h.IdLength) + size_t(h.MapLength) * ((h.MapBits + 7) / 8);
    long pixel = 0, crossing = 0;
    const long total = long(h.Width) * h.Height;
    while (pixel < total && at < end) {
      // The low seven bits hold the pixel count less one, so 0x83 and 0x03 both stand for 4
      // pixels.
      const int c = uint8_t(b[at++]), n = (c & 0x7F) + 1;
      // Compares the rows of the packet's first and last pixel. At width 320, 4 pixels from pixel
      // 318 end at 321, in row 1 and not row 0, and count as a crossing.
      if (pixel / h.Width != (pixel + n - 1) / h.Width) ++crossing;
      pixel += n;
      // A run stores one pixel value, a raw packet all of them: at 24 bits, 0x83 is followed by 3
      // bytes and 0x03 by 12.
      at += (c & 0x80 ? 1 : size_t(n)) * bpp;
    }
    EXPECT_EQ(crossing, 0) << name;
    EXPECT_EQ(pixel, total) << name;
    EXPECT_EQ(at, end) << name << ": the packets end where the file's pixel data ends";
  }
  // Keeps the test from passing merely because it found no run-length pictures to walk.
  EXPECT_GE(pictures, 6);
}

TEST(DataSet, PalettesAreSmoothLightRampsFromBlack) {
  for (const char* name : {"3dpal.pal", "gol.pal"}) {
    SCOPED_TRACE(name);
    const std::string& p = Generated().at(name);
    ASSERT_EQ(p.size(), 768u);
    EXPECT_EQ(p.substr(0, 3), std::string(3, '\0'));
    int last = 0;
    for (int i = 0; i < 256; ++i) {
      int sum = 0;
      for (int k = 0; k < 3; ++k) {
        int v = uint8_t(p[i * 3 + k]);
        // Palette components are 6-bit values, 0 to 63, so the brightest possible sum is 189.
        ASSERT_LE(v, 63);
        if (i > 0) {
          EXPECT_LE(std::abs(v - uint8_t(p[(i - 1) * 3 + k])), 3) << "entry " << i;
        }
        sum += v;
      }
      EXPECT_GE(sum, last) << "entry " << i;  // never darker than the entry below
      last = sum;
    }
    EXPECT_GE(last, 3 * 60);  // the top is (nearly) white
  }
}

TEST(DataSet, TrackFilesMatchTheirScenes) {
  const auto& files = Generated();
  for (const char* scene : {"tunnel", "trapa", "baller"}) {
    SCOPED_TRACE(scene);
    const std::string& v = files.at(std::string(scene) + ".vuc");
    const std::string& s = files.at(std::string(scene) + ".3ds");
    ASSERT_GE(v.size(), 12u);
    int32_t frames = Long(v, 0), blocks = Long(v, 4);
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 401);
    EXPECT_GE(blocks, 1);
    EXPECT_LE(blocks, 50);
    // One block and one frame make 12 + 128 + 32 = 172 bytes.
    EXPECT_EQ(v.size(), size_t(12 + blocks * (64 + 64 * frames) + 32 * frames));
    // The main chunk spans the file; every block names an object of the 3DS file.
    ASSERT_GE(s.size(), 6u);
    EXPECT_EQ(Word(s, 0), 0x4D4D);
    // The chunk's length field counts its own 6-byte header too, so it equals the file size.
    EXPECT_EQ(size_t(Long(s, 2)), s.size());
    for (int i = 0; i < blocks; ++i) {
      size_t at = 12 + size_t(i) * (64 + 64 * frames);
      // The name is stored as a length byte followed by that many characters.
      std::string name = v.substr(at + 1, uint8_t(v[at]));
      // The terminating zero is part of the search, so a longer name that merely begins the same
      // way does not match.
      EXPECT_NE(s.find(name + '\0'), std::string::npos) << name;
    }
  }
}

TEST(Corpus, SeedsCoverEveryReader) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(DATAGEN_EXE) + " --corpus " + dir.Path()).c_str()), 0);
  for (const char* sub : {"tga", "pcx", "jpg", "pal", "3ds", "vuc"})
    EXPECT_FALSE(std::filesystem::is_empty(dir / sub)) << sub;
  for (const char* n : {"type1-8-bl", "type2-16-br-footer", "type2-32-tr-id", "type3-8-tl-footer-id", "type9-8-tr",
                        "type10-24-bl-footer-id", "type10-32-tl"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("tga/") + n + ".tga"))) << n;
  // The JFIF seed has the standard layout: APP0 of length 16, two DQT segments, SOF0 at 158.
  std::string j = ReadFileBytes(dir / "jpg/jfif-320x200.jpg");
  // Covers the highest index read below, 166.
  ASSERT_GE(j.size(), 167u);
  EXPECT_EQ(j.substr(0, 4), std::string("\xFF\xD8\xFF\xE0", 4));
  // The explicit length keeps the zero byte, at which a plain literal would be cut off.
  EXPECT_EQ(j.substr(6, 5), std::string("JFIF\0", 5));
  EXPECT_EQ(uint8_t(j[5]), 16);
  EXPECT_EQ(j.substr(20, 2), "\xFF\xDB");
  // Each table segment takes 69 bytes, marker included: 20 + 69 = 89, and 89 + 69 = 158 for the
  // frame header.
  EXPECT_EQ(j.substr(89, 2), "\xFF\xDB");
  EXPECT_EQ(j.substr(158, 2), "\xFF\xC0");
  // JPEG stores sizes high byte first, height before width: 0x01 0x40 is 320.
  EXPECT_EQ((uint8_t(j[163]) << 8) | uint8_t(j[164]), 200);
  EXPECT_EQ((uint8_t(j[165]) << 8) | uint8_t(j[166]), 320);
  // PCX: 128-byte header, the 0x0C marker before the 768-byte palette.
  std::string p = ReadFileBytes(dir / "pcx/runs-16x8.pcx");
  ASSERT_GT(p.size(), 128u + 769u);
  // PCX stores the last column and row, not the size: 15 and 7 for a 16x8 picture that starts at
  // 0.
  EXPECT_EQ(Word(p, 8), 15);
  EXPECT_EQ(Word(p, 10), 7);
  EXPECT_EQ(uint8_t(p[p.size() - 769]), 0x0C);
  for (const auto& e : std::filesystem::directory_iterator(dir / "pal")) EXPECT_EQ(std::filesystem::file_size(e), 768u);
}
