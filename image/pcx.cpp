// image/pcx.cpp: PcxReader: run-length encoded 256-colour PCX pictures with the palette at the end of the file.
#include <algorithm>
#include <cstring>

#include "image/formats.h"

namespace {
constexpr uint32_t PaletteBytes = 768;  // 256 entries of red, green, blue at the end of the file
}

void PcxReader::ReadHeader() {
  PcxHeader header;
  ByteReader in(FileData);
  if (!in.Read(header)) return;  // shorter than the header: no picture
  // The left and top edges are taken as 0, so the right and bottom edges give the size.
  ImageWidth = int32_t(header.XMax) + 1;
  ImageHeight = int32_t(header.YMax) + 1;
  ImageDepth = header.BitsPerPixel;
  BytesPerPixel = ImageDepth / 8;
  Indexed = true;
  PaletteEntryBits = 24;
}

MemoryBlock PcxReader::ReadPixels() {
  if (!HasHeader()) return EmptyBlock;
  // One byte a pixel whatever the depth; the header's bytes per line is not consulted, so line
  // padding runs on into the next line.
  MemoryBlock pixels = AllocatePicture(ImageWidth, ImageHeight, 1);
  const uint64_t total = pixels.Size;
  ByteReader in(FileData, sizeof(PcxHeader));
  uint64_t count = 0;
  while (count < total && !in.AtEnd()) {
    const uint8_t c = in.Byte();
    if ((c & 0xC0) == 0xC0) {
      const uint8_t value = in.Byte();  // a run of 0 still takes its value byte
      const uint64_t n = std::min<uint64_t>(c & 0x3F, total - count);
      std::memset(pixels.Data + count, value, size_t(n));
      count += n;
    } else {
      pixels.Data[count++] = c;
    }
  }
  return pixels;  // data that ends early leaves the rest 0
}

MemoryBlock PcxReader::ReadPalette(bool forDac) {
  if (!HasHeader()) return EmptyBlock;
  // The last 768 bytes of the file; in a file shorter than that the bytes before its start read
  // as 0, so the file's last bytes stay the last entries.
  OwnedBlock palette(AllocateBlock(PaletteBytes));
  const uint32_t have = std::min(FileData.Size, PaletteBytes);
  std::memcpy(palette.Block.Data + (PaletteBytes - have), FileData.Data + (FileData.Size - have), have);
  PaletteTo32(*this, palette.Block);
  SwapRedBlue(palette.Block);
  if (forDac) ScaleBytes(palette.Block, DacScale, 0.0f);
  return palette.Release();
}
