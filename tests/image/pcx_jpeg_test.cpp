// tests/image/pcx_jpeg_test.cpp: PCX runs, sizes and palette; the JPEG signature check and its empty picture.
#include "image/formats.h"
#include "image/reader.h"
#include "tests/image/fixtures.h"
#include "tests/support/support.h"

namespace {
// What is printed when a case fails. Expected holds Width * Height bytes, one for each pixel.
struct PcxCase {
  const char* What;
  uint16_t Width, Height;
  Bytes Encoded;
  Bytes Expected;
};

class PcxRuns : public ::testing::TestWithParam<PcxCase> {};

TEST_P(PcxRuns, Decode) {
  const PcxCase& c = GetParam();
  TestSurface s;
  LoadBytes(s, "pic.pcx", PcxFile(c.Width, c.Height, c.Encoded, {}));
  EXPECT_EQ(PixelsOf(s), c.Expected) << c.What;
}

// A byte from 0xC0 up is a run: its low six bits are the count and the next byte is the value. A
// pixel of 0xD0 therefore has to be written as C1 D0, since D0 alone would start a run of 16.
INSTANTIATE_TEST_SUITE_P(
    Table, PcxRuns,
    ::testing::Values(PcxCase{"C5 07: five pixels of 7", 5, 1, {0xC5, 0x07}, {7, 7, 7, 7, 7}},
                      PcxCase{"C0 07: no pixel", 1, 1, {0xC0, 0x07, 0x01}, {1}},
                      PcxCase{"3F: one pixel of 63", 1, 1, {0x3F}, {63}},
                      PcxCase{"C1 D0: one pixel of D0", 1, 1, {0xC1, 0xD0}, {0xD0}},
                      PcxCase{"all four in a row", 7, 1, {0xC5, 0x07, 0xC0, 0x07, 0x3F, 0xC1, 0xD0},
                              {7, 7, 7, 7, 7, 63, 0xD0}},
                      PcxCase{"a run crossing a line end continues", 3, 2, {0xC5, 0x07, 0x3F}, {7, 7, 7, 7, 7, 63}},
                      PcxCase{"a run past the picture is cut", 2, 1, {0xFF, 0x09}, {9, 9}}));

TEST(Pcx, SizeDepthAndPalette) {
  Bytes palette(768, 0);
  palette[3] = 255;  // entry 1 = (255, 0, 0)
  palette[6] = 3, palette[7] = 127, palette[8] = 250;
  TestSurface s;
  // The longest run is 63 pixels: 1015 * 63 + 55 = 64000 = 320 * 200.
  LoadBytes(s, "pic.pcx", PcxFile(320, 200, Repeat({0xFF, 1}, 1015) + Bytes{0xC0 + 55, 1}, palette));
  EXPECT_EQ(s.Width, 320);
  EXPECT_EQ(s.Height, 200);
  EXPECT_EQ(s.Depth, 8);
  EXPECT_EQ(s.Pixels.Size, 64000u);
  EXPECT_EQ(PixelsOf(s), Bytes(64000, 1));
  ASSERT_EQ(s.AuxData.Size, 1024u);
  // The file has red first, AuxData blue first with a fourth byte of 0.
  EXPECT_EQ(Bytes(s.AuxData.Data + 4, s.AuxData.Data + 12), (Bytes{0, 0, 255, 0, 250, 127, 3, 0}));
  // Palette holds the same entries divided by 4.02 and rounded: 255 gives 63, 250 gives 62, 127
  // gives 32 and 3 gives 1.
  EXPECT_EQ(Bytes(s.Palette.Data + 4, s.Palette.Data + 12), (Bytes{0, 0, 63, 0, 62, 32, 1, 0}));
}

TEST(Pcx, TheLeftEdgeIsIgnored) {
  Bytes file = PcxFile(330, 1, {}, {});
  // The width is the right edge plus one, 330, and not the distance between the edges, which would
  // give 320.
  file[4] = 10;  // left edge 10, right edge 329
  TestSurface s;
  LoadBytes(s, "pic.pcx", file);
  EXPECT_EQ(s.Width, 330);
}

TEST(Pcx, ShortFilePaletteKeepsTheLastBytesLast) {
  Bytes file = PcxFile(1, 1, {0x05}, {});
  // The palette is taken from the end of the file, so the bytes that are there fill its last
  // entries rather than its first.
  file.resize(128 + 1 + 10);  // the picture's byte, then ten bytes where 768 belong
  file.back() = 0x77;         // the file's last byte: the blue of entry 255
  TestSurface s;
  LoadBytes(s, "pic.pcx", file);
  EXPECT_EQ(PixelsOf(s), Bytes{5});
  ASSERT_EQ(s.AuxData.Size, 1024u);
  // Entry 255 starts at byte 1020, and blue, the last of the three bytes in the file, comes first
  // in memory.
  EXPECT_EQ(s.AuxData.Data[1020], 0x77);
}

TEST(Jpeg, JfifLoadsAsAnEmptyPicture) {
  TempDir dir;
  WriteFileBytes(dir / "pic.jpg", AsString(JfifFile(320, 200, 1, 1)));
  TestSurface s;
  // The signature is accepted and the load succeeds, but no pixels are decoded.
  EXPECT_TRUE(LoadImage(s, dir.Path() + "\\pic.jpg"));
  ExpectEmptyPicture(s);
}

TEST(Jpeg, OtherFilesEndTheProgram) {
  Bytes app1 = JfifFile(320, 200, 1, 2);
  app1[3] = 0xE1;
  Bytes noZero = JfifFile(1, 1, 1, 1);
  noZero[10] = ' ';
  // Each file breaks the signature in one place: marker E1 instead of E0, a space instead of the
  // zero after "JFIF", and an end just before that zero.
  for (const Bytes& file : {app1, noZero, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}}) {
    TestSurface s;
    ExpectFatal([&] { LoadBytes(s, "x\\pic.jpg", file); }, "PPImage: Bad JPG-Image [x\\pic.jpg]");
  }
}

TEST(Jpeg, ReportOfAFileTooShortForTheFrameSize) {
  ScopedLog log;
  Bytes file = JfifFile(320, 200, 1, 2);
  // The height starts at 163, after the marker, length and precision that begin at 158; the width
  // at 165 is cut off entirely.
  file.resize(164);  // the height's high byte is the last byte; the rest reads as 0
  file[163] = 0x01;
  TestSurface s;
  LoadBytes(s, "pic.jpg", file);
  const std::string text = log.Text();
  // The version bytes 1 and 2 are read low byte first, 0x0201 = 513. The height is 0x0100 = 256.
  EXPECT_NE(text.find("JFIF Version:     513\nWidth:            0\nHeight:           256\n"), std::string::npos) << text;
}

TEST(Jpeg, MissingFileIsNotChecked) {
  TestSurface s;
  bool result = true;
  // A missing file must not be reported as a bad JPEG: the load returns false before the signature
  // matters.
  RunResult r = RunCaptured([&] { result = LoadImage(s, "missing\\pic.jpg"); });
  EXPECT_FALSE(r.Exited);
  EXPECT_FALSE(result);
  EXPECT_EQ(r.Output, "");
}
}  // namespace
