// tests/image/reader_test.cpp: reader choice by extension, LoadImage and palette files, palette helpers, the report,
// and what damaged files load as.
#include <bit>
#include <functional>
#include <regex>

#include "image/formats.h"
#include "image/reader.h"
#include "tests/image/fixtures.h"
#include "tests/support/support.h"

namespace {
// Two pixels of 24 bits. This has to stand before Tga2x1, which is built from it: globals of one
// file are initialised in the order they are written.
const Bytes Pixel2x1{1, 2, 3, 4, 5, 6};
// Type 2, 24 bits and top line first come from the defaults of TgaFields.
const Bytes Tga2x1 = TgaFile({.Width = 2, .Height = 1}, Pixel2x1);

enum class Kind { Tga, Pcx, Jpeg, Unknown };
struct ExtensionCase {
  const char* Name;
  Kind Expected;
};

class Extension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Extension, PicksTheReaderOrEndsTheProgram) {
  const ExtensionCase& c = GetParam();
  const std::string name = c.Name;
  if (c.Expected == Kind::Unknown) {
    ExpectFatal([&] { OpenImageReader(name); }, "PPImage: Unknown filetype [" + name + "]");
    return;
  }
  std::unique_ptr<ImageReader> r = OpenImageReader(name);  // no such file: the reader is still made
  EXPECT_TRUE(IsEmpty(r->FileData));
  EXPECT_EQ(r->FileName, name);
  // All three types are tested against the expected kind, so a reader of a wrong type fails twice:
  // once for what it is and once for what it is not.
  EXPECT_EQ(dynamic_cast<TgaReader*>(r.get()) != nullptr, c.Expected == Kind::Tga);
  EXPECT_EQ(dynamic_cast<PcxReader*>(r.get()) != nullptr, c.Expected == Kind::Pcx);
  EXPECT_EQ(dynamic_cast<JpegReader*>(r.get()) != nullptr, c.Expected == Kind::Jpeg);
}

// The extension starts at the first dot after the last backslash and is compared ignoring case,
// after a cut to four characters with the dot. So "a.b.tga" is judged by ".b.t", and ".jpeg"
// becomes ".jpe", which matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, Extension,
    ::testing::Values(ExtensionCase{"missing\\pic.tga", Kind::Tga}, ExtensionCase{"missing\\PIC.TGA", Kind::Tga},
                      ExtensionCase{"missing\\Pic.TgA", Kind::Tga}, ExtensionCase{"missing\\pic.PCX", Kind::Pcx},
                      ExtensionCase{"missing\\pic.jPg", Kind::Jpeg}, ExtensionCase{"c:pic.pcx", Kind::Pcx},
                      ExtensionCase{"missing\\pic.tgax", Kind::Tga},  // cut to four characters
                      ExtensionCase{"dir.v2\\pic.tga", Kind::Tga},    // a dot in a folder does not count
                      ExtensionCase{"missing\\a.b.tga", Kind::Unknown}, ExtensionCase{"missing\\noext", Kind::Unknown},
                      ExtensionCase{"missing\\pic.jpeg", Kind::Unknown},
                      ExtensionCase{"dir.v2/pic.tga", Kind::Unknown},  // a slash is no separator: ".v2/"
                      ExtensionCase{"missing\\pic.tg", Kind::Unknown}));

TEST(LoadImage, MissingOrEmptyFileGivesFalseAndEmptyPixelsOnly) {
  ScopedLog log;
  TempDir dir;
  WriteFileBytes(dir / "empty.tga", "");
  for (const std::string& name : {dir.Path() + "\\none.tga", dir.Path() + "\\empty.tga"}) {
    Surface s;
    uint8_t old[4];
    // The old pixels are an array on the stack, so a failed load has to let go of the block
    // without freeing it.
    s.Pixels = {old, 4};
    s.Width = 7;
    s.Name = "kept";
    // Starts as true, so that the check below can pass only if LoadImage really returned false.
    bool result = true;
    RunResult r = RunCaptured([&] { result = LoadImage(s, name); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(IsEmpty(s.Pixels));
    EXPECT_EQ(s.Width, 7);
    EXPECT_EQ(s.Name, "kept");
    EXPECT_EQ(r.Output, "");
  }
  // Neither of the two loads may have written a report.
  EXPECT_EQ(log.Text(), "");
}

TEST(LoadImage, ReadsAFileIntoTheSurface) {
  TempDir dir;
  WriteFileBytes(dir / "pic.tga", AsString(Tga2x1));
  TestSurface s;
  const std::string name = dir.Path() + "\\PIC.TGA";  // found again ignoring letter case
  EXPECT_TRUE(LoadImage(s, name));
  // The name is kept as the caller gave it, not as the file is spelled on disk.
  EXPECT_EQ(s.Name, name);
  EXPECT_EQ(s.Width, 2);
  EXPECT_EQ(s.Height, 1);
  EXPECT_EQ(s.Depth, 24);
  EXPECT_EQ(s.Frames, 1);
  EXPECT_EQ(s.Pitch, 6u);
  EXPECT_EQ(PixelsOf(s), Pixel2x1);
  EXPECT_TRUE(IsEmpty(s.Palette));
  EXPECT_TRUE(IsEmpty(s.AuxData));
}

TEST(PaletteFile, OnlyExactly768BytesAreAccepted) {
  TempDir dir;
  // One byte less and one byte more than the right size, and a file of a single byte.
  for (size_t size : {767u, 769u, 0u + 1}) {
    WriteFileBytes(dir / "p.pal", std::string(size, '\1'));
    Surface s;
    const std::string name = dir.Path() + "\\p.pal";
    ExpectFatal([&] { LoadPaletteFile(s, name); }, "PPImage: Bad 768-Pal [" + name + "]");
  }
}

TEST(FatalMessages, BuiltFromALongNameAreCutTo255Characters) {
  // A name of 244 characters: the whole message, not only the name, is cut to 255.
  const std::string folder = "x\\" + std::string(236, 'n');
  // Message is the text up to the opening bracket. The name and the closing bracket are added when
  // the expected line is built.
  struct Case {
    std::string Name, Message;
    std::function<void(const std::string&)> Load;
  };
  const Case cases[] = {
      {folder + "\\p.bmp", "PPImage: Unknown filetype [", [](const std::string& n) { OpenImageReader(n); }},
      {folder + "\\p.pal", "PPImage: Bad 768-Pal [",
       [](const std::string& n) {
         Surface s;
         MemoryBlock data = AllocateBlock(4);
         LoadPaletteFromBlock(s, n, data);
       }},
      {folder + "\\p.jpg", "PPImage: Bad JPG-Image [",
       [](const std::string& n) {
         TestSurface s;
         // Sixteen zero bytes carry no JFIF signature, so the reader gets as far as its message.
         LoadBytes(s, n, Bytes(16, 0));
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.Name.size(), 244u);
    // For the palette message, 22 + 244 + 1 = 267 characters are cut to 255: the bracket and the
    // last 11 characters of the name are lost. The other two messages are longer still.
    const std::string line = (c.Message + c.Name + "]").substr(0, 255);
    ExpectFatal([&] { c.Load(c.Name); }, line);
  }
}

TEST(PaletteFile, GivesBothFormsAndNoReport) {
  ScopedLog log;
  TempDir dir;
  Bytes file(768, 0);
  // Entries take three bytes in the file, red first, so entry 5 starts at byte 15.
  file[15] = 63;                         // entry 5 = (63, 0, 0)
  file[30] = 64, file[31] = 100;         // entry 10: values above 63 wrap when multiplied
  WriteFileBytes(dir / "p.pal", AsString(file));
  TestSurface s;
  // Sets a known size of 0 × 0, so that the checks below can show that loading a palette leaves
  // the size and name alone.
  Create(s, 0, 0, 0, 0);
  LoadPaletteFile(s, dir.Path() + "\\p.pal");
  ASSERT_EQ(s.Palette.Size, 1024u);
  ASSERT_EQ(s.AuxData.Size, 1024u);
  EXPECT_EQ(Bytes(s.Palette.Data + 20, s.Palette.Data + 24), (Bytes{0, 0, 63, 0}));
  // Palette keeps the file's values of 0 to 63; AuxData holds them times 4, so 63 becomes 252.
  // Both have blue first.
  EXPECT_EQ(Bytes(s.AuxData.Data + 20, s.AuxData.Data + 24), (Bytes{0, 0, 252, 0}));
  // The product keeps its low eight bits: 64 * 4 = 256 becomes 0 and 100 * 4 = 400 becomes 144.
  EXPECT_EQ(Bytes(s.AuxData.Data + 40, s.AuxData.Data + 44), (Bytes{0, 144, 0, 0}));
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(log.Text(), "");
}

TEST(PaletteFile, MissingFileLeavesBothPalettesEmpty) {
  TestSurface s;
  // Old blocks of another size, to see that a failed load does not leave a stale palette behind.
  s.Palette = AllocateBlock(16);
  s.AuxData = AllocateBlock(16);
  RunResult r = RunCaptured([&] { LoadPaletteFile(s, "missing\\none.pal"); });
  EXPECT_FALSE(r.Exited);
  EXPECT_EQ(r.Output, "");
  EXPECT_TRUE(IsEmpty(s.Palette));
  EXPECT_TRUE(IsEmpty(s.AuxData));
  EXPECT_TRUE(IsEmpty(s.Pixels));
}

TEST(ScaleBytes, DacFactorKeepsEveryValueInRange) {
  // Pins the exact bits of the factor, since a slightly different one could round some value to
  // its neighbour.
  EXPECT_EQ(std::bit_cast<uint32_t>(DacScale), 0x3E7EB9F3u);
  EXPECT_EQ(DacScale, float(1.0 / 4.02));
  const Bytes in{255, 252, 250, 127, 3, 2, 0};
  MemoryBlock b = AllocateBlock(uint32_t(in.size()));
  std::copy(in.begin(), in.end(), b.Data);
  ScaleBytes(b, DacScale, 0.0f);
  // Dividing by 4 would turn 255 into 63.75 and round it to 64, outside the six-bit range of 0 to
  // 63. With 4.02 it is 63.4, which gives 63, while 2 gives just under 0.5 and becomes 0.
  EXPECT_EQ(BlockBytes(b), (Bytes{63, 63, 62, 32, 1, 0, 0}));
  FreeBlock(b);
}

TEST(ScaleBytes, KeepsTheLowEightBitsAndRoundsHalvesToEven) {
  const Bytes in{0, 1, 2, 3, 63, 64, 255};
  MemoryBlock b = AllocateBlock(uint32_t(in.size()));
  std::copy(in.begin(), in.end(), b.Data);
  // The factor is applied first, then the offset is added. Input 0 becomes -1, whose low eight
  // bits are 255; 30.5 and 126.5 go down to the even 30 and 126.
  ScaleBytes(b, 0.5f, -1.0f);  // -1, -0.5, 0, 0.5, 30.5, 31, 126.5
  EXPECT_EQ(BlockBytes(b), (Bytes{255, 0, 0, 0, 30, 31, 126}));
  FreeBlock(b);
}

TEST(Palette, SwapAndWidenKeepTheirByteOrders) {
  PaletteFileReader r;
  // PaletteTo32 takes the entry size from the reader, not from the block, so it has to be set
  // first.
  r.PaletteEntryBits = 24;
  MemoryBlock b = AllocateBlock(7);  // two whole entries; the odd byte is dropped
  for (uint8_t i = 0; i < 7; ++i) b.Data[i] = uint8_t(i + 1);
  // Three-byte entries grow to four with a 0 at the end, and b then describes the wider data: 7
  // bytes in, 8 out. The order of the colours stays.
  PaletteTo32(r, b);
  EXPECT_EQ(BlockBytes(b), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
  // Exchanges bytes 0 and 2 of each four-byte entry and leaves bytes 1 and 3 alone.
  SwapRedBlue(b);
  EXPECT_EQ(BlockBytes(b), (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));
  FreeBlock(b);
}

TEST(Palette, EntrySizesOtherThan24BitsEndTheProgram) {
  struct Case {
    uint8_t Bits;
    const char* Message;
  };
  for (Case c : {Case{16, "PPImage: Strange palette entrysize, 16b"}, Case{32, "PPImage: Palette already 32bit"},
                 Case{15, "PPImage: Strange palette entrysize, 15b"}}) {
    // Bytes an entry takes in the file, rounded up: 15 bits need 22 / 8 = 2. With it the body
    // below holds two whole entries and one pixel, so the entry size is the one thing wrong with
    // the file.
    const uint32_t e = (c.Bits + 7u) / 8u;
    Bytes file = TgaFile({.MapType = 1, .Type = 1, .MapLength = 2, .MapBits = c.Bits, .Width = 1, .Height = 1, .Bits = 8},
                         Bytes(2 * e + 1, 0));
    TestSurface s;
    ExpectFatal([&] { LoadBytes(s, "pic.tga", file); }, c.Message);
  }
}

// Splits at the newlines and drops them. The newline that ends the report adds no empty last
// element, so the sizes checked below are counts of real lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// The offset is a memory address that differs from run to run, so only its form is checked: eight
// upper-case hex digits and an h.
void ExpectOffsetLine(const std::string& line) {
  EXPECT_TRUE(std::regex_match(line, std::regex("Offset:           [0-9A-F]{8}h"))) << line;
}

TEST(Report, TgaLines) {
  ScopedLog log;
  TestSurface s;
  // Descriptor 0x28 is bit 5, top line first, plus 8 in the low four bits, which the report shows
  // as the attribute depth. The file is 18 + 6 = 24 bytes.
  const Bytes file = TgaFile({.Width = 2, .Height = 1, .Descriptor = 0x28}, Bytes(6, 9));
  LoadBytes(s, "data\\pic.tga", file);
  const std::vector<std::string> lines = Lines(log.Text());
  ASSERT_EQ(lines.size(), 13u) << log.Text();
  EXPECT_EQ(lines[0], "Filename:         data\\pic.tga");
  EXPECT_EQ(lines[1], "Filesize:         24 bytes");
  ExpectOffsetLine(lines[2]);
  // Leaves out the name, size and offset lines, which are checked above.
  const std::vector<std::string> rest(lines.begin() + 3, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "Resolution:       2x1", "PixelDepth:       24", "Bytes Per Pixel:  3", "Indexed Color:    No",
                      "Pal.Entry Size:   0", "FileType:         2", "New TGA Type:     No", "Attrib. Depth:    8",
                      "Palette Size:     0", "Start pixel:      Left, Top"}));
}

TEST(Report, TgaFooterMapSizeAndStartPixel) {
  ScopedLog log;
  TestSurface s;
  const Bytes pixels{7, 8};
  // A TGA footer of 26 bytes: two offsets of four bytes, both 0, then the signature with its full
  // stop and closing zero. Its presence at the end of the file is what makes the report say "New
  // TGA Type: Yes".
  const Bytes footer = Bytes(8, 0) + Bytes{'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
  // Descriptor 0x10 sets bit 4, pixels from right to left, and leaves bit 5 clear, lines from the
  // bottom up. That is why the pixels 7, 8 come out as 8, 7.
  const Bytes file = TgaFile({.MapType = 1, .Type = 1, .MapLength = 3, .MapBits = 24, .Width = 2, .Height = 1, .Bits = 8,
                              .Descriptor = 0x10},
                             Bytes(9, 0) + pixels + footer);
  LoadBytes(s, "pic.tga", file);
  EXPECT_EQ(PixelsOf(s), (Bytes{8, 7}));  // the footer changes nothing about the pixels
  const std::string text = log.Text();
  // The palette size is in bytes: 3 entries of 3.
  EXPECT_NE(text.find("Indexed Color:    Yes\nPal.Entry Size:   24\nFileType:         1\nNew TGA Type:     Yes\n"
                      "Attrib. Depth:    0\nPalette Size:     9\nStart pixel:      Right, Bottom\n"),
            std::string::npos)
      << text;
}

TEST(Report, JpegLines) {
  ScopedLog log;
  TestSurface s;
  const Bytes file = JfifFile(320, 200, 1, 1);
  LoadBytes(s, "pic.jpg", file);
  const std::vector<std::string> lines = Lines(log.Text());
  ASSERT_EQ(lines.size(), 11u) << log.Text();
  EXPECT_EQ(lines[1], "Filesize:         " + std::to_string(file.size()) + " bytes");
  const std::vector<std::string> rest(lines.begin() + 3, lines.end());
  // The common section describes the loaded picture, which is empty, so it says 0x0. The true size
  // appears only in the JPEG lines, read from the frame header. Version 1.1 is 0x0101 = 257.
  EXPECT_EQ(rest, (std::vector<std::string>{"Resolution:       0x0", "PixelDepth:       0", "Bytes Per Pixel:  0",
                                            "Indexed Color:    No", "Pal.Entry Size:   0", "JFIF Version:     257",
                                            "Width:            320", "Height:           200"}));
}

TEST(Report, PaletteFileReaderWritesTheCommonSections) {
  ScopedLog log;
  MemoryBlock data = AllocateBlock(768);
  std::unique_ptr<ImageReader> r = NewReaderOn<PaletteFileReader>("data\\gol.pal", data);
  r->Describe();
  const std::vector<std::string> lines = Lines(log.Text());
  // The three lines about the file and the five common ones; this reader adds no lines of its own.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Filename:         data\\gol.pal");
  EXPECT_EQ(lines[1], "Filesize:         768 bytes");
  ExpectOffsetLine(lines[2]);
  // Eight digits and the closing zero.
  char expected[9];
  // The report shows the low 32 bits of the address, hence the cast to unsigned. Equality also
  // proves that the reader works on the given block itself and not on a copy.
  std::snprintf(expected, sizeof expected, "%08X", unsigned(reinterpret_cast<uintptr_t>(data.Data)));
  EXPECT_EQ(lines[2], "Offset:           " + std::string(expected) + "h");
  EXPECT_EQ(lines[6], "Indexed Color:    Yes");
  EXPECT_EQ(lines[7], "Pal.Entry Size:   24");
}

TEST(Report, TheLogHoldsOnlyTheLastPicture) {
  ScopedLog log;
  TestSurface a, b;
  LoadBytes(a, "first.tga", Tga2x1);
  LoadBytes(b, "second.tga", Tga2x1);
  // rfind with position 0 looks at the start of the text only, so this means "the log begins
  // with".
  EXPECT_EQ(log.Text().rfind("Filename:         second.tga\n", 0), 0u);
  EXPECT_EQ(log.Text().find("first"), std::string::npos);
}

TEST(Report, WriteErrorsAreRunTimeErrors) {
  std::string saved = LogFileName;
  // /dev/full can be opened but fails on writing; the other name cannot even be opened. Both ways
  // must end the program with code 2.
  for (const char* name : {"/dev/full", "/nonexistent-folder/loader.out"}) {
    LogFileName = name;
    TestSurface s;
    RunResult r = RunCaptured([&] { LoadBytes(s, "pic.tga", Tga2x1); });
    EXPECT_TRUE(r.Exited) << name;
    EXPECT_EQ(r.Code, 2) << name;
  }
  // LogFileName is global, so it has to be put back or later tests would write to the bad path.
  LogFileName = saved;
}

// Damaged files: what each reader yields when the file says more than it holds.
TEST(DamagedFiles, TooShortForTheHeaderLoadsAsAnEmptyPicture) {
  for (const char* name : {"pic.tga", "pic.pcx"}) {
    TestSurface s;
    // 13 bytes, fewer than the 18 of a TGA header and the 128 of a PCX header. No field may be
    // used, although some of these bytes are not zero.
    LoadBytes(s, name, Bytes{0x0A, 5, 1, 8, 0, 0, 0, 0, 9, 0, 9, 0, 2});
    SCOPED_TRACE(name);
    ExpectEmptyPicture(s);
  }
}

TEST(DamagedFiles, PlainPixelsCutShortAreZero) {
  struct Case {
    uint8_t Descriptor;
    Bytes Expected;
  };
  // The file holds the first of two lines. With top line first the zeros end up at the bottom;
  // with 0x00 the line read first is the bottom one, so the zeros are at the top.
  for (const Case& c : {Case{0x20, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}},
                        Case{0x00, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}}}) {
    TestSurface s;
    LoadBytes(s, "pic.tga", TgaFile({.Width = 2, .Height = 2, .Descriptor = c.Descriptor}, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(PixelsOf(s), c.Expected);
  }
  TestSurface s;  // the file ends inside the ID field
  // The pixels would start at 18 + 200 = 218, far past the end of the 21-byte file; the three
  // bytes there must not be taken for pixels.
  LoadBytes(s, "pic.tga", TgaFile({.IdLength = 200, .Width = 2, .Height = 2}, {1, 2, 3}));
  EXPECT_EQ(PixelsOf(s), Bytes(12, 0));
}

TEST(DamagedFiles, ColourMapCutShortOrPastThePalette) {
  // 250 + 10 entries: 250 to 255 are filled, the rest of the map is dropped.
  Bytes map;
  // Ten entries for indices 250 to 259; the first byte i tells which entry landed where.
  for (uint8_t i = 0; i < 10; ++i) map = map + Bytes{i, uint8_t(i + 100), 200};
  TestSurface s;
  LoadBytes(s, "pic.tga",
            TgaFile({.MapType = 1, .Type = 1, .MapFirst = 250, .MapLength = 10, .MapBits = 24, .Width = 1, .Height = 1,
                     .Bits = 8},
                    map + Bytes{251}));
  ASSERT_EQ(s.AuxData.Size, 1024u);
  EXPECT_EQ(Bytes(s.AuxData.Data + 250 * 4, s.AuxData.Data + 1024),
            (Bytes{0, 100, 200, 0, 1, 101, 200, 0, 2, 102, 200, 0, 3, 103, 200, 0, 4, 104, 200, 0, 5, 105, 200, 0}));
  // The pixel is found after all 30 bytes of the map. Skipping only the six entries that were
  // stored would read a map byte here instead.
  EXPECT_EQ(PixelsOf(s), Bytes{251});

  // A first index past the palette places nothing; a map the file cuts short leaves zeros.
  TestSurface t;
  LoadBytes(t, "pic.tga",
            TgaFile({.MapType = 1, .Type = 1, .MapFirst = 300, .MapLength = 2, .MapBits = 24, .Width = 1, .Height = 1,
                     .Bits = 8},
                    {}));
  EXPECT_EQ(BlockBytes(t.AuxData), Bytes(1024, 0));
  TestSurface u;
  LoadBytes(u, "pic.tga",
            TgaFile({.MapType = 1, .Type = 1, .MapLength = 2, .MapBits = 24, .Width = 1, .Height = 1, .Bits = 8},
                    {9, 8, 7, 6}));
  // The four bytes fill entry 0 and the first byte of entry 1; what is missing stays 0.
  EXPECT_EQ(Bytes(u.AuxData.Data, u.AuxData.Data + 12), (Bytes{9, 8, 7, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
  // The map has used up the file, so the one pixel has no byte left and is 0 as well.
  EXPECT_EQ(PixelsOf(u), Bytes{0});
}

TEST(DamagedFiles, ColourMapOnATrueColourPictureIsNotUsed) {
  for (uint8_t bits : {24, 16}) {  // whatever its entry size: no palette, no message
    TestSurface s;
    RunResult r = RunCaptured([&] {
      // The map is skipped by its stated size, 6 or 4 bytes of 0xEE, so that the pixel is read
      // from the right place. Entries of 16 bits would end the program for a colour-mapped
      // picture, as tested above, but must not do so here.
      LoadBytes(s, "pic.tga",
                TgaFile({.MapType = 1, .Type = 2, .MapLength = 2, .MapBits = bits, .Width = 1, .Height = 1, .Bits = 32},
                        Bytes(2 * (bits / 8), 0xEE) + Bytes{1, 2, 3, 4}));
    });
    EXPECT_FALSE(r.Exited);
    EXPECT_EQ(PixelsOf(s), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(IsEmpty(s.Palette));
    EXPECT_TRUE(IsEmpty(s.AuxData));
  }
}

TEST(DamagedFiles, HugeSizesLoadWithoutPixels) {
  // 65535 × 65535 × 4 bytes does not fit 32 bits; the picture keeps its size but has no pixels.
  TestSurface s;
  LoadBytes(s, "pic.tga", TgaFile({.Type = 10, .Width = 65535, .Height = 65535, .Bits = 32}, {0xFF, 1, 2, 3, 4}));
  EXPECT_EQ(s.Width, 65535);
  EXPECT_EQ(s.Height, 65535);
  EXPECT_EQ(s.Depth, 32);
  // The run in the file must not be decoded either, as there is no block to write it to.
  EXPECT_TRUE(IsEmpty(s.Pixels));
  TestSurface p;
  // 65536 × 65536 is exactly 2 to the power 32, which would wrap to 0 in 32 bits.
  LoadBytes(p, "pic.pcx", PcxFile(0, 0, {0xC1, 5}, {}));  // edges 65535: 65536 × 65536 pixels
  EXPECT_EQ(p.Width, 65536);
  EXPECT_TRUE(IsEmpty(p.Pixels));
}
}  // namespace
