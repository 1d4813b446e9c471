// gfx/drivers/fake_truecolour.cpp: 32-bit frames on the 256-colour VGA mode through a 3-3-2 cube, 192 greys or black and white.
#include "gfx/drivers/fake_truecolour.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/drivers/vga.h"
#include "gfx/options.h"
#include "platform/pc/files.h"
#include "platform/pc/output.h"

// Shows 32-bit frames on a 256-colour screen by turning each pixel into one palette index.
// RegisterFakeTrueColourDrivers creates the three records when a VGA is present, and the mode
// choice later calls their SetMode routines. Those check the size, then AcceptFakeMode pairs a
// show routine with the palette that gives its indices their colours; the two must be changed
// together. The dither thresholds are shared state, reset by BwSetMode and carried from one frame
// to the next.
DriverRecord* ColorcubeDriver = nullptr;
DriverRecord* GrayscaleDriver = nullptr;
DriverRecord* BwDriver = nullptr;
// Also serves as the single threshold of ShowOrderedBw.
uint32_t DitherBlue = 0;
uint32_t DitherGreen = 0;
uint32_t DitherRed = 0;

void BuildColorcubePalette(uint8_t* colours) {
  for (uint32_t i = 0; i < 256; ++i) {
    // The factors stretch each field to the DAC's full range: 7 × 9 = 63 for red and blue, 3 × 21
    // = 63 for green. Index 209 (6, 2, 1) becomes 54, 42, 9.
    colours[3 * i] = uint8_t(9 * (i >> 5));
    colours[3 * i + 1] = uint8_t(21 * ((i >> 3) & 3));
    colours[3 * i + 2] = uint8_t(9 * (i & 7));
  }
}

void BuildGrayscalePalette(uint8_t* colours) {
  std::memset(colours, 0, 768);
  for (uint32_t i = 0; i <= 192; ++i) {
    // i × 63 / 192 = i × 21 / 64, rounded to the nearest level, halves to the even one
    const uint32_t q = i * 21 / 64, r = i * 21 % 64;
    // A remainder of 32 is exactly half, and only an odd q is then raised: i = 32 gives 10.5 and
    // level 10, i = 96 gives 31.5 and level 32.
    const uint8_t level = uint8_t(q + (r > 32 || (r == 32 && (q & 1))));
    std::memset(colours + 3 * i, level, 3);
  }
}

void BuildThresholdBwPalette(uint8_t* colours) {
  std::memset(colours, 0, 768);
  // Index 96 stands for a component sum of at least 384, just above half of the maximum 765.
  std::memset(colours + 3 * 96, 63, 3 * (192 - 96 + 1));
}

void BuildOrderedBwPalette(uint8_t* colours) {
  std::memset(colours, 0, 768);
  std::memset(colours + 3, 63, 3);
}

void BuildEightColourPalette(uint8_t* colours) {
  std::memset(colours, 0, 768);
  for (uint32_t i = 0; i < 16; ++i) {
    colours[3 * i] = (i & 1) ? 63 : 0;
    colours[3 * i + 1] = (i & 2) ? 63 : 0;
    colours[3 * i + 2] = (i & 4) ? 63 : 0;
  }
}

namespace {
// Pixels of the frame that are read: never more than the surface holds or VGA memory takes.
uint32_t PixelsToShow(const Surface& surface) {
  // A pixel takes four bytes, so Size / 4 guards against a PixelCount larger than the buffer.
  return std::min({surface.PixelCount, surface.Pixels.Size / 4, VgaMemoryBytes});
}

// The grey index (B + G + R) / 4 of one pass, shared by "Grayscale" and the plain "BW".
void ShowSumQuarter(const Surface& surface) {
  const uint8_t* src = surface.Pixels.Data;
  uint8_t* dst = VgaMemory();
  const uint32_t n = PixelsToShow(surface);
  // The largest sum, 765, gives 191, so the index fits a byte without clamping. The fourth byte of
  // the pixel is ignored.
  for (uint32_t i = 0; i < n; ++i, src += 4) dst[i] = uint8_t((src[0] + src[1] + src[2]) >> 2);
}
}  // namespace

void ShowColorcube(const Surface& surface) {
  const uint8_t* src = surface.Pixels.Data;
  uint8_t* dst = VgaMemory();
  const uint32_t n = PixelsToShow(surface);
  for (uint32_t i = 0; i < n; ++i, src += 4) {
    // Keeps the top three bits of red, two of green and three of blue. Red 200, green 130, blue 40
    // give 192 + 16 + 1 = 209.
    dst[i] = uint8_t((src[2] & 0xE0) | ((src[1] >> 6) << 3) | (src[0] >> 5));
  }
}

void ShowGrayscale(const Surface& surface) { ShowSumQuarter(surface); }
void ShowThresholdBw(const Surface& surface) { ShowSumQuarter(surface); }

void ShowOrderedBw(const Surface& surface) {
  const uint8_t* src = surface.Pixels.Data;
  uint8_t* dst = VgaMemory();
  const uint32_t n = PixelsToShow(surface);
  uint32_t t = DitherBlue;
  for (uint32_t i = 0; i < n; ++i, src += 4) {
    // The comparison is strict, so a black pixel stays black even at threshold 0.
    dst[i] = uint8_t(uint32_t(src[0] + src[1] + src[2]) > t);
    t += 256;
    // Wraps by 767, not 768, so the sequence shifts by one each round: 0, 256, 512, 1, 257, 513,
    // 2. The threshold stays within 0-767.
    t -= (t > 767) * 767;
  }
  DitherBlue = t;
}

void ShowEightColour(const Surface& surface) {
  const uint8_t* src = surface.Pixels.Data;
  uint8_t* dst = VgaMemory();
  const uint32_t n = PixelsToShow(surface);
  uint32_t b = DitherBlue, g = DitherGreen, r = DitherRed;
  for (uint32_t i = 0; i < n; ++i, src += 4) {
    // The bit order must match BuildEightColourPalette: blue is bit 2, green bit 1, red bit 0.
    dst[i] = uint8_t(((src[0] > b) << 2) | ((src[1] > g) << 1) | (src[2] > r));
    b += 70;
    g += 71;
    r += 72;
    // The three steps differ, so the components' thresholds drift apart. Blue runs 0, 70, 140,
    // 210, then 280 - 255 = 25.
    b -= (b > 255) * 255;
    g -= (g > 255) * 255;
    r -= (r > 255) * 255;
  }
  DitherBlue = b;
  DitherGreen = g;
  DitherRed = r;
}

namespace {
bool FitsFakeMode(int32_t width, int32_t height, int32_t depth) {
  return width == 320 && (height == 200 || height == 135) && depth == 32;
}

void SavePalette(const char* fileName, const uint8_t* colours) {
  std::FILE* f = OpenDosFile(fileName, "wb");
  if (!f) RunTimeError(std::string("cannot create ") + fileName);
  const bool written = std::fwrite(colours, 1, 768, f) == 768;
  // fclose comes first in the condition so that the file is closed even after a short write, and
  // so that an error on the final flush is noticed.
  if (std::fclose(f) != 0 || !written) RunTimeError(std::string("cannot write ") + fileName);
}

// The common acceptance of the three drivers: record, slots and, when really, the VGA mode with
// its palette (also written to the palette file with "SAVEFTCPAL").
int32_t AcceptFakeMode(DriverRecord& d, int32_t height, bool really, void (*show)(const Surface&),
                       void (*buildPalette)(uint8_t*), const char* paletteFile) {
  // The null frame buffer leaves Direct false; the show routines write through VgaMemory instead.
  // Depth is recorded as 32, the depth of the frames, although the VGA shows 8-bit indices.
  TakeMode(d, 320, height, 32, nullptr);
  d.Show = show;
  d.SetPalette = PaletteNotUsed;
  // A test call changes only the record and the display state; the hardware and the palette file
  // wait for the real call.
  if (really) {
    SetMode13();
    if (height == 135) SetTallPixels(true);
    static uint8_t colours[768];
    buildPalette(colours);
    if (HasOption("SAVEFTCPAL")) SavePalette(paletteFile, colours);
    LoadDac(colours);
  }
  SyncDisplayState();
  return 0;
}
}  // namespace

int32_t ColorcubeSetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  if (!FitsFakeMode(width, height, depth)) return -1;
  return AcceptFakeMode(*ColorcubeDriver, height, really, ShowColorcube, BuildColorcubePalette, "8bitftc.pal");
}

int32_t GrayscaleSetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  if (!FitsFakeMode(width, height, depth)) return -1;
  return AcceptFakeMode(*GrayscaleDriver, height, really, ShowGrayscale, BuildGrayscalePalette, "grayftc.pal");
}

int32_t BwSetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  if (!FitsFakeMode(width, height, depth)) return -1;
  // Runs for a test call as well as the real one, so the first frame starts from threshold 0.
  DitherBlue = DitherGreen = DitherRed = 0;
  // BWDITHER wins when both dither options are given. The three variants share one palette file
  // name, so a later save replaces an earlier one.
  if (HasOption("BWDITHER")) {
    return AcceptFakeMode(*BwDriver, height, really, ShowOrderedBw, BuildOrderedBwPalette, "bwtc.pal");
  }
  if (HasOption("COLDITHER")) {
    return AcceptFakeMode(*BwDriver, height, really, ShowEightColour, BuildEightColourPalette, "bwtc.pal");
  }
  return AcceptFakeMode(*BwDriver, height, really, ShowThresholdBw, BuildThresholdBwPalette, "bwtc.pal");
}

namespace {
DriverRecord* RegisterFake(const char* name, int32_t (*setMode)(int32_t, int32_t, int32_t, bool),
                           const char* banner) {
  // Without a VGA nothing is registered, so the mode choice never reaches a SetMode routine whose
  // driver pointer is null.
  if (!VgaPresent()) return nullptr;
  DriverRecord* d = NewDriverRecord();
  d->Name = name;
  d->SetMode = setMode;
  d->Priority = 100;
  RegisterDriver(d);
  UnitBanner(banner, 2);
  return d;
}
}  // namespace

void RegisterFakeTrueColourDrivers() {
  // Colorcube goes first because, at equal priority, the earliest driver to accept is kept; the
  // other two are then reached by their option words.
  ColorcubeDriver = RegisterFake("Colorcube", ColorcubeSetMode, "  Fake TC (8-bit colorcube) available");
  GrayscaleDriver = RegisterFake("Grayscale", GrayscaleSetMode, "  Fake TC (192-intensities) available");
  BwDriver = RegisterFake("BW", BwSetMode, "  Fake TC (Black/White) available");
}
