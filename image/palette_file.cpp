// image/palette_file.cpp: PaletteFileReader: 768-byte palette files of 256 red, green, blue entries of 0-63.
#include <cstring>

#include "gfx/core.h"
#include "image/formats.h"

namespace {
constexpr uint32_t PaletteFileBytes = 768;
}

void PaletteFileReader::ReadHeader() {
  if (FileData.Size != PaletteFileBytes) FatalError("PPImage: Bad 768-Pal [" + FileName + "]");
  PaletteEntryBits = 24;
  Indexed = true;
}

MemoryBlock PaletteFileReader::ReadPalette(bool forDac) {
  OwnedBlock palette(DuplicateBlock(FileData));
  PaletteTo32(*this, palette.Block);  // (red, green, blue, 0)
  SwapRedBlue(palette.Block);         // (blue, green, red, 0)
  // The full-range form is four times the stored value; above 63 the product wraps.
  if (!forDac) ScaleBytes(palette.Block, 4.0f, 0.0f);
  return palette.Release();
}
