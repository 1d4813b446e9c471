// image/jpeg.cpp: JpegReader: JFIF files are recognised by their signature and reported, but not decoded.
#include <cstring>

#include "gfx/core.h"
#include "image/formats.h"

namespace {
// Start of image, then the APP0 marker; the APP0 identifier at offset 6.
constexpr uint8_t StartMarkers[4] = {0xFF, 0xD8, 0xFF, 0xE0};
constexpr char Identifier[5] = {'J', 'F', 'I', 'F', 0};

// Where the frame size lies in the common layout: APP0 of length 16, two quantisation-table
// segments of 8-bit tables, then the frame header with its marker at 158.
constexpr uint64_t HeightOffset = 163;
constexpr uint64_t WidthOffset = 165;

uint32_t BigEndianWord(const MemoryBlock& data, uint64_t offset) {
  ByteReader in(data, offset);
  uint32_t high = in.Byte();
  return high << 8 | in.Byte();
}
}  // namespace

void JpegReader::ReadHeader() {
  const uint8_t* d = FileData.Data;
  if (FileData.Size < 11 || std::memcmp(d, StartMarkers, 4) != 0 || std::memcmp(d + 6, Identifier, 5) != 0)
    FatalError("PPImage: Bad JPG-Image [" + FileName + "]");
}

void JpegReader::Describe() {
  WriteImageInfo(*this);
  // The version word is read little-endian: major version in the low byte, minor in the high.
  ByteReader in(FileData, 11);
  uint32_t version = in.Byte();
  version |= uint32_t(in.Byte()) << 8;
  // Fixed positions, not searched for: a file of another layout shows whatever lies there, and
  // a file too short to reach them shows its missing bytes as 0.
  ReportSection()
      .Line("JFIF Version:", version)
      .Line("Width:", BigEndianWord(FileData, WidthOffset))
      .Line("Height:", BigEndianWord(FileData, HeightOffset))
      .Write(false);
}
