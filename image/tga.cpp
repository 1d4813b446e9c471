// image/tga.cpp: TgaReader: plain and run-length TGA pictures, colour-mapped and true-colour, in all four pixel orders.
#include <algorithm>
#include <cstring>

#include "image/formats.h"

namespace {
constexpr char FooterSignature[] = "TRUEVISION-XFILE";

// Copies line s of w pixels of B bytes into d right to left.
template <uint32_t B>
void MirrorLine(const uint8_t* s, uint8_t* d, uint32_t w) {
  const uint8_t* from = s + size_t(w) * B;
  for (uint32_t x = 0; x < w; ++x) {
    from -= B;
    std::memcpy(d, from, B);
    d += B;
  }
}

void MirrorLineAny(const uint8_t* s, uint8_t* d, uint32_t w, uint32_t b) {
  switch (b) {
    case 1: return MirrorLine<1>(s, d, w);
    case 2: return MirrorLine<2>(s, d, w);
    case 3: return MirrorLine<3>(s, d, w);
    case 4: return MirrorLine<4>(s, d, w);
    default:
      for (uint32_t x = 0; x < w; ++x) std::memcpy(d + size_t(x) * b, s + size_t(w - 1 - x) * b, b);
  }
}

// The stored lines (as in the file) into result, top line first and left to right. source holds
// result.Size bytes.
void Orient(const uint8_t* source, MemoryBlock& result, uint32_t w, uint32_t h, uint32_t b, uint8_t descriptor) {
  const bool topFirst = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  const size_t line = size_t(w) * b;
  if (!rightToLeft && topFirst) {
    std::memcpy(result.Data, source, result.Size);
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = source + (topFirst ? y : h - 1 - y) * line;
    uint8_t* d = result.Data + y * line;
    if (rightToLeft) MirrorLineAny(s, d, w, b);
    else std::memcpy(d, s, line);
  }
}

// Run-length packets into the cleared work block; a packet may run on into the next line. A packet
// that reaches past the block is cut. Data that ends early reads as 0 bytes, in a raw packet as in
// the repeated pixel of a repeat packet, and leaves the rest of the block 0. False when the data
// ended before the block was full.
bool DecodeRunLength(ByteReader& in, MemoryBlock& work, uint32_t b) {
  const uint64_t total = work.Size;
  uint64_t p = 0;
  uint8_t value[32];  // one pixel: at most 255 / 8 bytes
  while (p < total && !in.AtEnd()) {
    const uint8_t c = in.Byte();
    const uint64_t bytes = std::min<uint64_t>(uint64_t((c & 0x7F) + 1) * b, total - p);
    if (c & 0x80) {
      const bool whole = in.Copy(value, b) == b;  // what the file lacks of the pixel is 0
      for (uint64_t q = 0; q < bytes; q += b) std::memcpy(work.Data + p + q, value, b);
      if (!whole) return false;
    } else if (in.Copy(work.Data + p, bytes) < bytes) {
      return false;
    }
    p += bytes;
  }
  return p >= total;
}
}  // namespace

void TgaReader::ReadHeader() {
  NewTgaFormat = FileData.Size >= 18 && std::memcmp(FileData.Data + FileData.Size - 18, FooterSignature, 16) == 0;
  ByteReader in(FileData);
  if (!in.Read(Header)) {  // shorter than the header: no picture
    ReaderWarning("LoadTGA: the file is shorter than its header [" + FileName + "]");
    return;
  }
  ImageWidth = Header.Width;
  ImageHeight = Header.Height;
  ImageDepth = Header.PixelBits;
  BytesPerPixel = ImageDepth / 8;
  Indexed = Header.ColourMapType != 0;
  PaletteEntryBits = Header.MapEntryBits;
}

MemoryBlock TgaReader::ReadPixels() {
  const uint8_t type = Header.ImageType;
  if (type != 1 && type != 2 && type != 9 && type != 10) {
    ReaderWarning(std::string("\0\x0b", 2) + "LoadTGA: " + std::string("\0\x03", 2) + " Image type not supported [" +
                  FileName + "]");
    return EmptyBlock;
  }
  const uint32_t w = uint32_t(ImageWidth), h = uint32_t(ImageHeight), b = uint32_t(BytesPerPixel);
  OwnedBlock result(AllocatePicture(w, h, b));
  if (IsEmpty(result.Block)) return EmptyBlock;
  // The map is skipped by its stored size whatever the colour map type says.
  const uint64_t start = sizeof(TgaHeader) + uint64_t(Header.IdLength) + uint64_t(Header.MapLength) * EntryBytes();
  ByteReader in(FileData, start);
  const bool plain = type == 1 || type == 2;
  if (plain && in.Left() >= result.Block.Size) {
    Orient(FileData.Data + start, result.Block, w, h, b, Header.Descriptor);
    return result.Release();
  }
  // Run-length data, or plain data the file cuts short, goes through a work block first.
  OwnedBlock work(AllocateBlock(result.Block.Size));
  const bool whole =
      plain ? in.Copy(work.Block.Data, work.Block.Size) == work.Block.Size  // what the file lacks stays 0
            : DecodeRunLength(in, work.Block, b);
  if (!whole) ReaderWarning("LoadTGA: the picture data ends early, the rest reads as 0 [" + FileName + "]");
  Orient(work.Block.Data, result.Block, w, h, b, Header.Descriptor);
  return result.Release();
}

MemoryBlock TgaReader::ReadPalette(bool forDac) {
  if (!Indexed) return EmptyBlock;
  // A colour map on a picture of more than 8 bits per pixel is not used: its pixels carry their
  // colours themselves, and 2^depth entries would not fit in memory.
  if (ImageDepth > 8) return EmptyBlock;
  const uint32_t e = EntryBytes(), entries = 1u << ImageDepth;
  OwnedBlock palette(AllocateBlock(e * entries));
  // The map goes to its first index; entries past the end of the palette are dropped, a map the
  // file cuts short leaves its missing entries 0, and uncovered entries stay 0.
  const uint32_t first = Header.MapFirst;
  if (first < entries) {
    const uint32_t fit = std::min<uint32_t>(Header.MapLength, entries - first);
    ByteReader in(FileData, sizeof(TgaHeader) + uint64_t(Header.IdLength));
    in.Copy(palette.Block.Data + size_t(first) * e, uint64_t(fit) * e);
  }
  PaletteTo32(*this, palette.Block);
  if (forDac) ScaleBytes(palette.Block, DacScale, 0.0f);
  return palette.Release();
}

void TgaReader::Describe() {
  WriteImageInfo(*this);
  const uint8_t d = Header.Descriptor;
  ReportSection()
      .Line("FileType:", Header.ImageType)
      .Line("New TGA Type:", NewTgaFormat ? "Yes" : "No")
      .Line("Attrib. Depth:", d & 15)
      .Line("Palette Size:", int64_t(Header.MapLength) * EntryBytes())
      .Line("Start pixel:", std::string(d & 0x10 ? "Right," : "Left,") + (d & 0x20 ? " Top" : " Bottom"))
      .Write(false);
}
