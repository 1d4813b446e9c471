// image/reader.cpp: the reader family's common machinery: choice by extension, LoadImage, palette files, palette
// conversions and the information report.
#include "image/reader.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "gfx/core.h"
#include "gfx/options.h"
#include "image/formats.h"
#include "image/wholefile.h"
#include "platform/pc/files.h"
#include "platform/pc/output.h"

// Turns picture and palette files into the contents of a surface. The name's extension picks a
// reader, which takes the file's bytes and runs its header step; TakeReaderContents then fetches
// size, pixels and both palettes, and asks for the report last. The header step has to come first,
// since decoding relies on the sizes it stores. The readers call back into the helpers here for
// bounded pixel blocks and for widening, reordering and scaling palettes. The size cap, the
// warning listener and the log are shared by all readers.
const float DacScale = 0x1.fd73e6p-3f;  // the bits 3E7EB9F3h
uint64_t MaxPictureBytes = uint64_t(1) << 28;

ImageReader::~ImageReader() { FreeBlock(FileData); }
void ImageReader::Describe() { WriteImageInfo(*this); }
// JpegReader keeps this default and the next one, so a JPEG gives a surface without pixels or
// palettes.
MemoryBlock ImageReader::ReadPixels() { return EmptyBlock; }
MemoryBlock ImageReader::ReadPalette(bool) { return EmptyBlock; }

MemoryBlock AllocatePicture(int64_t width, int64_t height, int64_t bytes) {
  if (width <= 0 || height <= 0 || bytes <= 0) return EmptyBlock;
  // The readers' factors are below 2^17, 2^17 and 2^5: the product cannot wrap in 64 bits.
  const uint64_t n = uint64_t(width) * uint64_t(height) * uint64_t(bytes);
  // The second test protects the 32-bit cast below when MaxPictureBytes is raised. At the default
  // cap of 2^28, 16384 × 16384 × 1 just fits.
  if (n > MaxPictureBytes || n > UINT32_MAX) {
    ReaderWarning("PPImage: picture too large for memory");
    return EmptyBlock;
  }
  return AllocateBlock(uint32_t(n));
}

namespace {
enum class ReaderKind { Tga, Jpeg, Pcx };

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The extension: from the first "." of the last component (after the last "\" or ":") to the
// end, cut to 4 characters. A slash does not separate components.
std::string_view Extension(std::string_view name) {
  size_t cut = name.find_last_of("\\:");
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // The first dot counts, not the last: "a.tga.bak" gives ".tga", while "./pic.tga" gives "./pi"
  // and matches no reader. The cut to 4 also makes "pic.tgax" a TGA.
  size_t dot = last.find('.');
  if (dot == std::string_view::npos) return {};
  return last.substr(dot, 4);
}

std::optional<ReaderKind> FindKind(std::string_view name) {
  std::string_view ext = Extension(name);
  if (SameIgnoringCase(ext, ".pcx")) return ReaderKind::Pcx;
  if (SameIgnoringCase(ext, ".tga")) return ReaderKind::Tga;
  if (SameIgnoringCase(ext, ".jpg")) return ReaderKind::Jpeg;
  return std::nullopt;
}

[[noreturn]] void UnknownFileType(std::string_view name) {
  FatalError("PPImage: Unknown filetype [" + std::string(name) + "]");
}

std::unique_ptr<ImageReader> NewReader(ReaderKind kind, std::string_view name, MemoryBlock data) {
  switch (kind) {
    case ReaderKind::Pcx:
      return NewReaderOn<PcxReader>(name, data);
    case ReaderKind::Jpeg:
      return NewReaderOn<JpegReader>(name, data);
    case ReaderKind::Tga:
      break;
  }
  return NewReaderOn<TgaReader>(name, data);
}

// LoadImage once the reader exists: a file that could not be read drops the surface's pixels
// (not released) and changes nothing else.
bool TakeIfRead(Surface& surface, ImageReader& reader) {
  if (IsEmpty(reader.FileData)) {
    surface.Pixels = EmptyBlock;
    return false;
  }
  TakeReaderContents(surface, reader);
  return true;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", unsigned(value));
  return text;
}
}  // namespace

std::unique_ptr<ImageReader> OpenImageReader(std::string_view fileName) {
  std::optional<ReaderKind> kind = FindKind(fileName);  // the contents play no part in the choice
  // Tested before the file is read, so no block is held yet when the program ends here.
  if (!kind) UnknownFileType(fileName);
  return NewReader(*kind, fileName, ReadWholeFile(fileName));
}

void LoadImageFromBlock(Surface& surface, std::string_view fileName, MemoryBlock data) {
  std::optional<ReaderKind> kind = FindKind(fileName);
  if (!kind) {
    // No reader owns data yet, and UnknownFileType does not return, so the block must be released
    // first.
    FreeBlock(data);
    UnknownFileType(fileName);
  }
  // The temporary reader lives until the end of this statement, then releases data.
  TakeIfRead(surface, *NewReader(*kind, fileName, data));
}

bool LoadImage(Surface& surface, std::string_view fileName) {
  return TakeIfRead(surface, *OpenImageReader(fileName));
}

void TakeReaderContents(Surface& surface, ImageReader& reader) {
  surface.Reset();
  surface.Name = reader.FileName;
  surface.Width = reader.ImageWidth;
  surface.Height = reader.ImageHeight;
  surface.Depth = reader.ImageDepth;
  surface.Frames = 1;
  surface.Recompute();
  // Each block goes to the surface as soon as it is made. If a later step ends in a fatal error,
  // as PaletteTo32 does on 16-bit entries, the pixels already belong to the surface.
  surface.Pixels = reader.ReadPixels();
  surface.Palette = reader.ReadPalette(true);
  surface.AuxData = reader.ReadPalette(false);
  reader.Describe();
}

void LoadPaletteFromBlock(Surface& surface, std::string_view fileName, MemoryBlock data) {
  // The old palettes go before the header step checks the file's size, so a file of the wrong size
  // ends the program with them already released.
  FreeBlock(surface.AuxData);
  FreeBlock(surface.Palette);
  std::unique_ptr<ImageReader> reader = NewReaderOn<PaletteFileReader>(fileName, data);
  if (IsEmpty(reader->FileData)) {
    surface.Pixels = EmptyBlock;  // dropped, not released
    return;
  }
  surface.Palette = reader->ReadPalette(true);
  surface.AuxData = reader->ReadPalette(false);
}

void LoadPaletteFile(Surface& surface, std::string_view fileName) {
  LoadPaletteFromBlock(surface, fileName, ReadWholeFile(fileName));
}

void PaletteTo32(const ImageReader& reader, MemoryBlock& block) {
  if (reader.PaletteEntryBits == 32) FatalError("PPImage: Palette already 32bit");
  if (reader.PaletteEntryBits != 24)
    FatalError("PPImage: Strange palette entrysize, " + std::to_string(reader.PaletteEntryBits) + "b");
  // A remainder of one or two bytes is dropped; 768 bytes give 256 entries and a block of 1024.
  const uint32_t n = block.Size / 3;
  // The loop leaves the fourth byte of each entry alone; its 0 comes from the cleared block.
  MemoryBlock wide = AllocateBlock(4 * n);
  for (uint32_t i = 0; i < n; ++i) {
    wide.Data[4 * i + 0] = block.Data[3 * i + 0];
    wide.Data[4 * i + 1] = block.Data[3 * i + 1];
    wide.Data[4 * i + 2] = block.Data[3 * i + 2];
  }
  FreeBlock(block);
  // The caller's block now owns the wide copy, so an OwnedBlock around it releases the right one.
  block = wide;
}

// Works in place on four-byte entries, so PaletteTo32 has to run before it.
void SwapRedBlue(MemoryBlock& block) {
  uint8_t* p = block.Data;
  for (uint32_t i = 0; i < block.Size / 4; ++i, p += 4) std::swap(p[0], p[2]);
}

void ScaleBytes(MemoryBlock& block, float factor, float addend) {
  // Only 256 inputs exist: the rounding is done once per value, then the block goes through the
  // table.
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    // With DacScale, 255 gives 63.43 and becomes 63.
    double r = std::nearbyint(double(v) * double(factor) + double(addend));
    // Reduced to 0-255 because converting an out-of-range double to uint8_t is undefined. With
    // factor 4, 64 gives 256 and wraps to 0; a result of −3 becomes 253.
    double low = std::isfinite(r) ? std::fmod(r, 256.0) : 0.0;
    if (low < 0) low += 256.0;
    table[v] = uint8_t(low);
  }
  for (uint32_t i = 0; i < block.Size; ++i) block.Data[i] = table[block.Data[i]];
}

ReportSection& ReportSection::Line(std::string_view label, std::string_view value) {
  text_ += label;
  // A label of 18 characters or more gets no space before its value.
  if (label.size() < 18) text_.append(18 - label.size(), ' ');
  text_ += value;
  text_ += '\n';
  return *this;
}

void ReportSection::Write(bool truncate) const {
  if (IsNullDevice(LogFileName)) return;  // everything written there is discarded
  std::FILE* f = OpenDosFile(LogFileName, truncate ? "w" : "a");
  if (!f) RunTimeError("cannot open the log " + LogFileName);
  bool failed = std::fwrite(text_.data(), 1, text_.size(), f) != text_.size();
  // Buffered output may fail only at the flush or the close. The |= does not short-circuit, so the
  // file is closed even after an earlier failure.
  failed |= std::fflush(f) != 0;
  failed |= std::fclose(f) != 0;
  if (failed) RunTimeError("write error on the log " + LogFileName);
}

// Starts the log afresh, so it must precede the sections that append.
void WriteFileInfo(const ImageReader& reader) {
  // The address's low 32 bits: the width the report was laid out for.
  const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(reader.FileData.Data));
  ReportSection()
      .Line("Filename:", reader.FileName)
      .Line("Filesize:", std::to_string(reader.FileData.Size) + " bytes")
      .Line("Offset:", Hex8(address) + "h")
      .Write(true);
}

void WriteImageInfo(const ImageReader& reader) {
  WriteFileInfo(reader);
  ReportSection()
      .Line("Resolution:", std::to_string(reader.ImageWidth) + "x" + std::to_string(reader.ImageHeight))
      .Line("PixelDepth:", reader.ImageDepth)
      .Line("Bytes Per Pixel:", reader.BytesPerPixel)
      .Line("Indexed Color:", reader.Indexed ? "Yes" : "No")
      .Line("Pal.Entry Size:", reader.PaletteEntryBits)
      .Write(false);
}

namespace {
ReaderWarningListener warningListener = nullptr;
}  // namespace

void ReaderWarning(std::string_view text) {
  // The text may be a temporary of the caller, so a listener must copy what it keeps. It can
  // contain zero bytes, as one TGA warning does, so its length counts.
  if (warningListener) warningListener(text);
}

void SetReaderWarningListener(ReaderWarningListener listener) { warningListener = listener; }
