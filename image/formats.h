// image/formats.h: what the readers share inside the unit: the bounded byte reader, the reader constructors on a
// memory block (also the fuzzers' entry), the picture size cap and the report writer.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/block.h"
#include "image/reader.h"
#include "platform/pc/output.h"

static_assert(std::endian::native == std::endian::little, "file headers are read as little-endian structs");

// Reads a block front to back and never past its end: a read that runs out copies what is left,
// fills the rest with 0 and sets Short.
class ByteReader {
 public:
  explicit ByteReader(const MemoryBlock& block, uint64_t offset = 0)
      : data_(block.Data), size_(block.Data ? block.Size : 0), pos_(offset) {}

  bool AtEnd() const { return pos_ >= size_; }
  uint64_t Position() const { return pos_; }
  uint64_t Left() const { return AtEnd() ? 0 : size_ - pos_; }
  bool Short() const { return short_; }
  void Seek(uint64_t offset) { pos_ = offset; }

  uint8_t Byte() {
    uint8_t b = 0;
    Copy(&b, 1);
    return b;
  }
  // Copies n bytes to out; returns how many the data held (the others are 0).
  uint64_t Copy(void* out, uint64_t n) {
    uint64_t got = n < Left() ? n : Left();
    if (got) std::memcpy(out, data_ + pos_, size_t(got));
    if (got < n) {
      std::memset(static_cast<uint8_t*>(out) + got, 0, size_t(n - got));
      short_ = true;
    }
    pos_ += n;
    return got;
  }
  // A packed header struct; false (and the struct all zero) when the data is shorter.
  template <class T>
  bool Read(T& out) {
    if (Left() < sizeof(T)) {
      out = T{};
      short_ = true;
      return false;
    }
    Copy(&out, sizeof(T));
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_;
  bool short_ = false;
};

// A block released at the end of the scope unless handed on with Release; keeps a half-built
// result from being left behind when a fatal error leaves through a test's exit handler.
struct OwnedBlock {
  MemoryBlock Block;
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  explicit OwnedBlock(MemoryBlock block) : Block(block) {}
  ~OwnedBlock() { FreeBlock(Block); }
  MemoryBlock Release() {
    MemoryBlock b = Block;
    Block = EmptyBlock;
    return b;
  }
};

// The largest pixel block a reader allocates; a bigger picture loads without pixels. Tests and
// the fuzzers lower it.
extern uint64_t MaxPictureBytes;
// A new cleared block of width × height × bytes, computed in 64 bits; EmptyBlock for an empty
// picture or one above MaxPictureBytes.
MemoryBlock AllocatePicture(int64_t width, int64_t height, int64_t bytes);

// The variants. Each header step runs once, at creation, when the file was read.
#pragma pack(push, 1)
struct TgaHeader {
  uint8_t IdLength;
  uint8_t ColourMapType;
  uint8_t ImageType;
  uint16_t MapFirst;   // index of the first colour map entry
  uint16_t MapLength;  // number of colour map entries
  uint8_t MapEntryBits;
  uint16_t XOrigin;
  uint16_t YOrigin;
  uint16_t Width;
  uint16_t Height;
  uint8_t PixelBits;
  uint8_t Descriptor;  // bits 0-3 attribute bits, bit 4 right to left, bit 5 top line first
};
struct PcxHeader {
  uint8_t Manufacturer;
  uint8_t Version;
  uint8_t Encoding;
  uint8_t BitsPerPixel;  // of one plane
  uint16_t XMin;
  uint16_t YMin;
  uint16_t XMax;
  uint16_t YMax;
  uint8_t Rest[116];  // resolution, 16-colour palette, planes, bytes per line, filler
};
#pragma pack(pop)
static_assert(sizeof(TgaHeader) == 18);
static_assert(sizeof(PcxHeader) == 128);

struct TgaReader : ImageReader {
  bool NewTgaFormat = false;  // the file ends with the footer of the newer revision
  TgaHeader Header{};         // all zero for a file shorter than the header

  void ReadHeader();
  void Describe() override;
  MemoryBlock ReadPixels() override;
  MemoryBlock ReadPalette(bool forDac) override;
  // Bytes of one colour map entry: PaletteEntryBits / 8 rounded up.
  uint32_t EntryBytes() const { return (uint32_t(Header.MapEntryBits) + 7) / 8; }
};

struct JpegReader : ImageReader {
  void ReadHeader();
  void Describe() override;
};

struct PcxReader : ImageReader {
  // False for a file shorter than the 128-byte header: it carries no picture.
  bool HasHeader() const { return FileData.Size >= sizeof(PcxHeader); }
  void ReadHeader();
  MemoryBlock ReadPixels() override;
  MemoryBlock ReadPalette(bool forDac) override;
};

struct PaletteFileReader : ImageReader {
  void ReadHeader();
  MemoryBlock ReadPalette(bool forDac) override;
};

// A reader of type R on a file already in memory: it takes ownership of data and runs its header
// step when data is not empty. OpenImageReader and LoadPaletteFile read the file and call this.
template <class R>
std::unique_ptr<ImageReader> NewReaderOn(std::string_view fileName, MemoryBlock data) {
  auto reader = std::make_unique<R>();
  reader->FileName = Text255(fileName);
  reader->FileData = data;
  if (!IsEmpty(reader->FileData)) reader->ReadHeader();
  return reader;
}

// The picture loader on a file in memory: the reader chosen by the name's extension takes data,
// and the surface takes its contents (LoadImage after the file was read).
void LoadImageFromBlock(Surface& surface, std::string_view fileName, MemoryBlock data);
// LoadPaletteFile on a file in memory.
void LoadPaletteFromBlock(Surface& surface, std::string_view fileName, MemoryBlock data);

// One section of the report: lines "label" padded to 18 columns + value, written to the log by
// Write, which truncates the log first when asked. Write errors are fatal run-time errors.
class ReportSection {
 public:
  ReportSection& Line(std::string_view label, std::string_view value);
  ReportSection& Line(std::string_view label, int64_t value) { return Line(label, std::to_string(value)); }
  void Write(bool truncate) const;

 private:
  std::string text_;
};
