// tests/image/peer_test.cpp: TGA and PCX files written by other programs on this machine (ImageMagick, netpbm) read
// by our readers and converted to 32 bits equal those programs' own decoding, pixel for pixel.
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "image/convert.h"
#include "image/reader.h"
#include "tests/image/fixtures.h"
#include "tests/support/support.h"

namespace {
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  struct stat st;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::stat((dir + "/" + program).c_str(), &st) == 0 && (st.st_mode & S_IXUSR)) return true;
  return false;
}

bool RunCommand(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

struct Picture {
  int Width = 0, Height = 0;
  Bytes Rgb;  // red, green, blue a pixel, top line first
};

// A binary PPM of maxval 255.
Picture ReadPpm(const std::string& path) {
  std::string data = ReadFileBytes(path);
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  Picture p;
  in >> magic >> p.Width >> p.Height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  const size_t n = size_t(p.Width) * p.Height * 3;
  const size_t at = size_t(in.tellg());
  if (data.size() < at + n) return {};
  p.Rgb.assign(data.begin() + at, data.begin() + at + n);
  return p;
}

void WritePpm(const std::string& path, const Picture& p) {
  WriteFileBytes(path, "P6\n" + std::to_string(p.Width) + " " + std::to_string(p.Height) + "\n255\n" + AsString(p.Rgb));
}

// Few colours (the colour-mapped writers need at most 256), runs of equal pixels for the
// run-length writers, and no line equal to another or to its mirror.
Picture TestPicture(int w, int h) {
  Picture p{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = x < 3 ? y : x * 3 + y;  // the first three pixels of every line repeat
      p.Rgb.push_back(uint8_t(k * 37 + 11));
      p.Rgb.push_back(uint8_t(255 - k * 23));
      p.Rgb.push_back(uint8_t(k * 71 + x));
    }
  return p;
}

// Our reading of the file, converted to 32 bits, as red, green, blue.
Picture OursAsRgb(const std::string& file) {
  TestSurface s;
  if (!LoadImage(s, file)) return {};
  ConvertSurface(s, -1, -1, 32);
  Picture p{s.Width, s.Height, {}};
  for (uint32_t i = 0; i + 4 <= s.Pixels.Size; i += 4) {
    p.Rgb.push_back(s.Pixels.Data[i + 2]);
    p.Rgb.push_back(s.Pixels.Data[i + 1]);
    p.Rgb.push_back(s.Pixels.Data[i + 0]);
  }
  return p;
}

struct PeerCase {
  const char* Tool;    // must be on the path
  const char* Decoder; // the same package's decoder
  const char* Write;   // command: %in the PPM, %out the file
  const char* Read;    // command: %in the file, %out the PPM
  const char* Extension;
  int ImageType;       // expected byte 2 of a TGA file (0: not checked)
  int Bits;            // expected bits per pixel (TGA byte 16, PCX byte 3)
};

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("%in"), 3, in);
  command.replace(command.find("%out"), 4, out);
  return command;
}

class Peer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(Peer, OurDecodingEqualsThePeers) {
  const PeerCase& c = GetParam();
  if (!OnPath(c.Tool) || !OnPath(c.Decoder)) GTEST_SKIP() << c.Tool << " is not installed";
  TempDir dir;
  const Picture source = TestPicture(8, 5);  // even width: PCX lines carry no padding
  WritePpm(dir / "in.ppm", source);
  const std::string file = dir / (std::string("pic") + c.Extension);
  ASSERT_TRUE(RunCommand(Fill(c.Write, dir / "in.ppm", file))) << c.Write;
  ASSERT_TRUE(RunCommand(Fill(c.Read, file, dir / "peer.ppm"))) << c.Read;
  const std::string bytes = ReadFileBytes(file);
  ASSERT_GE(bytes.size(), 18u);
  if (c.ImageType) {
    EXPECT_EQ(uint8_t(bytes[2]), c.ImageType) << "the writer did not make the kind of file this case is for";
    EXPECT_EQ(uint8_t(bytes[16]), c.Bits);
  } else {
    EXPECT_EQ(uint8_t(bytes[3]), c.Bits);
  }
  const Picture peer = ReadPpm(dir / "peer.ppm");
  ASSERT_EQ(peer.Width, 8);
  ASSERT_EQ(peer.Height, 5);
  const Picture ours = OursAsRgb(dir.Path() + "\\pic" + c.Extension);
  EXPECT_EQ(ours.Width, peer.Width);
  EXPECT_EQ(ours.Height, peer.Height);
  EXPECT_EQ(ours.Rgb, peer.Rgb) << Fill(c.Write, "in.ppm", "pic");
}

#define IM_TGA(options, orient, type, bits)                                                             \
  PeerCase{"convert", "convert", "convert %in " options " -orient " orient " %out",                    \
           "convert %in -auto-orient %out", ".tga", type, bits}

INSTANTIATE_TEST_SUITE_P(
    ImageMagick, Peer,
    ::testing::Values(
        IM_TGA("-compress None", "TopLeft", 2, 24), IM_TGA("-compress None", "BottomLeft", 2, 24),
        IM_TGA("-compress None", "TopRight", 2, 24), IM_TGA("-compress None", "BottomRight", 2, 24),
        IM_TGA("-compress RLE", "TopLeft", 10, 24), IM_TGA("-compress RLE", "BottomLeft", 10, 24),
        IM_TGA("-compress RLE", "TopRight", 10, 24), IM_TGA("-compress RLE", "BottomRight", 10, 24),
        IM_TGA("-type Palette -compress None", "TopLeft", 1, 8),
        IM_TGA("-type Palette -compress None", "BottomLeft", 1, 8),
        IM_TGA("-type Palette -compress None", "TopRight", 1, 8),
        IM_TGA("-type Palette -compress None", "BottomRight", 1, 8),
        IM_TGA("-type Palette -compress RLE", "TopLeft", 9, 8), IM_TGA("-type Palette -compress RLE", "BottomLeft", 9, 8),
        IM_TGA("-type Palette -compress RLE", "TopRight", 9, 8),
        IM_TGA("-type Palette -compress RLE", "BottomRight", 9, 8),
        IM_TGA("-alpha set -compress None", "BottomLeft", 2, 32), IM_TGA("-alpha set -compress RLE", "TopRight", 10, 32),
        PeerCase{"convert", "convert", "convert %in -type Palette %out", "convert %in %out", ".pcx", 0, 8}));

INSTANTIATE_TEST_SUITE_P(
    Netpbm, Peer,
    ::testing::Values(PeerCase{"pamtotga", "tgatoppm", "pamtotga -rgb -norle %in > %out", "tgatoppm %in > %out", ".tga", 2, 24},
                      PeerCase{"pamtotga", "tgatoppm", "pamtotga -rgb %in > %out", "tgatoppm %in > %out", ".tga", 10, 24},
                      PeerCase{"pamtotga", "tgatoppm", "pamtotga -cmap -norle %in > %out", "tgatoppm %in > %out", ".tga", 1, 8},
                      PeerCase{"pamtotga", "tgatoppm", "pamtotga -cmap %in > %out", "tgatoppm %in > %out", ".tga", 9, 8},
                      PeerCase{"ppmtopcx", "pcxtoppm", "ppmtopcx -8bit %in > %out", "pcxtoppm %in > %out", ".pcx", 0, 8}));
}  // namespace
