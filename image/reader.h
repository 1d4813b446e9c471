// image/reader.h: the picture reader family, the load operations, the palette helpers and the per-picture report.
//
// A reader holds a whole file in memory (FileData) and decodes it from there; LoadImage picks the
// reader by the file name's extension (".tga", ".pcx", ".jpg") and moves its size, depth, pixels
// and palettes into a surface. Damaged files never make a reader read outside FileData:
//   - a file shorter than its fixed header (TGA 18 bytes, PCX 128) carries no picture: size and
//     depth 0, no pixels, no palette, like a JPEG file;
//   - past the header, whatever the file cuts short (plain or run-length pixel data, a colour map,
//     the PCX palette, the JPEG frame size) reads as 0 bytes: black or index 0;
//   - a picture whose pixel block would exceed MaxPictureBytes loads without pixels, as an
//     unsupported TGA type does: size and depth are set, Pixels is empty.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/block.h"
#include "gfx/surface.h"

struct ImageReader {
  MemoryBlock FileData;          // the whole file; EmptyBlock when it could not be opened
  std::string FileName;          // as given, at most 255 characters
  bool Indexed = false;          // the picture carries a palette
  uint8_t PaletteEntryBits = 0;  // bits per palette entry as stored in the file
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  int32_t ImageDepth = 0;     // bits per pixel of the stored picture
  int32_t BytesPerPixel = 0;  // ImageDepth / 8, truncating

  ImageReader() = default;
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;
  // Releasing a reader releases its FileData.
  virtual ~ImageReader();

  // The information report of the picture, written to the log (LogFileName).
  virtual void Describe();
  // A new block of ImageWidth × ImageHeight × BytesPerPixel bytes, top line first, each line left
  // to right, in the file's own pixel format; EmptyBlock when the reader provides none.
  virtual MemoryBlock ReadPixels();
  // A new block of four-byte entries (blue, green, red, 0), components 0-63 when forDac, else
  // 0-255; EmptyBlock when the picture has no palette.
  virtual MemoryBlock ReadPalette(bool forDac);
};

// The reader for the name's extension, holding the file's bytes. An unknown extension ends the
// program with "PPImage: Unknown filetype [name]".
std::unique_ptr<ImageReader> OpenImageReader(std::string_view fileName);

// Fills the surface from a picture file. False, with Pixels set to EmptyBlock and nothing else
// changed, when the file cannot be opened (or is empty); true whenever the file was read.
bool LoadImage(Surface& surface, std::string_view fileName);
// Size, depth, pixels and both palettes of the reader into the surface (which is Reset first,
// dropping its old blocks without releasing them), then the reader's report.
void TakeReaderContents(Surface& surface, ImageReader& reader);
// Replaces the surface's Palette and AuxData by those of a 768-byte palette file (red, green,
// blue, 0-63 each). A missing file leaves both empty. No report.
void LoadPaletteFile(Surface& surface, std::string_view fileName);

// Three-byte entries to four-byte entries (a, b, c, 0), the byte order kept. Only 24-bit entries
// are accepted: 32 ends the program with "PPImage: Palette already 32bit", any other size with
// "PPImage: Strange palette entrysize, <bits>b".
void PaletteTo32(const ImageReader& reader, MemoryBlock& block);
// Exchanges bytes 0 and 2 of every four-byte entry.
void SwapRedBlue(MemoryBlock& block);
// Every byte v becomes the low 8 bits of round(v × factor + addend), halves to even.
void ScaleBytes(MemoryBlock& block, float factor, float addend);
// The factor that brings full-range components 0-255 to the colour-register range 0-63: the
// single-precision value nearest to 1 / 4.02 (with 0.25, 255 would become 64).
extern const float DacScale;

// The two common report sections: the file (truncating the log) and the picture (appending).
void WriteFileInfo(const ImageReader& reader);
void WriteImageInfo(const ImageReader& reader);
// The readers' warning hook; it discards its text unless a listener is set (the asset loader
// names a damaged file with it).
void ReaderWarning(std::string_view text);
using ReaderWarningListener = void (*)(std::string_view text);
void SetReaderWarningListener(ReaderWarningListener listener);
