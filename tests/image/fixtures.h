// tests/image/fixtures.h: tiny hand-made picture files for the reader tests, and the log of a test's own.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx/options.h"
#include "gfx/surface.h"
#include "tests/support/support.h"
#include "tests/support/test_surface.h"

using Bytes = std::vector<uint8_t>;

// The log goes to a file of the test's own folder while the object lives.
struct ScopedLog {
  TempDir Dir;
  std::string Saved = LogFileName;
  ScopedLog() { LogFileName = Dir / "loader.out"; }
  ~ScopedLog() { LogFileName = Saved; }
  std::string Text() const { return ReadFileBytes(Dir / "loader.out"); }
};

// An 18-byte TGA header.
struct TgaFields {
  uint8_t IdLength = 0;
  uint8_t MapType = 0;
  uint8_t Type = 2;
  uint16_t MapFirst = 0;
  uint16_t MapLength = 0;
  uint8_t MapBits = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Bits = 24;
  uint8_t Descriptor = 0x20;
};
Bytes TgaFile(const TgaFields& f, const Bytes& body);

// A 128-byte PCX header of 8 bits a pixel for a picture of width × height, the encoded pixels and
// a 768-byte palette.
Bytes PcxFile(uint16_t width, uint16_t height, const Bytes& encoded, const Bytes& palette);

// The common JFIF layout: APP0 of length 16, two quantisation tables, the frame header at 158.
Bytes JfifFile(uint16_t width, uint16_t height, uint8_t major, uint8_t minor);

Bytes operator+(Bytes a, const Bytes& b);
Bytes Repeat(const Bytes& pattern, size_t times);
std::string AsString(const Bytes& b);

// Loads a picture held in memory through the reader its name selects.
void LoadBytes(Surface& surface, const std::string& name, const Bytes& file);
// The surface's pixel block as bytes (empty for EmptyBlock).
Bytes PixelsOf(const Surface& s);
Bytes BlockBytes(const MemoryBlock& b);
// Width, height and depth 0, and all three blocks empty.
void ExpectEmptyPicture(const Surface& s);
