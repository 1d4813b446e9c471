// tools/datagen/formats.h: writers of the picture and palette files (TGA of every type and order, 768-byte palettes, PCX, a JFIF header)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

using Bytes = std::vector<uint8_t>;

// Pixels as a TGA file stores them, top line first and left to right: 1, 2, 3 or 4 bytes a pixel
// (index; little-endian word with 5-bit blue, green, red and attribute bit 15; blue, green, red;
// blue, green, red, attribute). Map: entries of 3 bytes blue, green, red (or MapBits wide).
struct TgaImage {
  int Width = 0, Height = 0, BytesPerPixel = 3;
  Bytes Pixels;
  Bytes Map;
  int MapBits = 24;
  int MapFirst = 0;
};

enum class Origin { BottomLeft, BottomRight, TopLeft, TopRight };

struct TgaOptions {
  int Type = 2;             // 1, 2, 3, 9, 10, 11
  Origin Order = Origin::BottomLeft;
  int AttribBits = 0;       // descriptor bits 0-3
  bool Footer = false;      // the "TRUEVISION-XFILE" footer of the newer revision
  std::string Id;           // image ID field
  bool RunsAcrossLines = false;  // run-length packets may continue on the next line (older files; seeds only)
  int MapType = -1;         // colour map type byte; -1: 1 when a map is present
};

Bytes EncodeTga(const TgaImage& img, const TgaOptions& o);

// Canvas to stored pixels. Bits 16, 24 or 32 (the attribute byte or bit from the canvas alpha).
TgaImage TrueColour(const Canvas& c, int bits);
// Canvas to 8-bit indices with a palette of at most 'colours' entries (median cut).
TgaImage ColourMapped(const Canvas& c, int colours = 256);
// Grey picture whose index equals its brightness, with the grey palette i -> (i, i, i).
TgaImage GreyIndexed(const Plane& p);
// The RGB the stored pixels stand for, 3 bytes a pixel top line first (8-bit through the map,
// 16-bit components widened as v * 255 / 31 rounded).
Bytes IntendedRgb(const TgaImage& img);

// 768-byte palette: 256 entries red, green, blue, each 0..63.
Bytes EncodePalette(const uint8_t rgb63[768]);

// PCX, 8 bits one plane, run-length encoded, with the 768-byte palette after the 0x0C marker.
Bytes EncodePcx(int width, int height, const Bytes& indices, const Bytes& paletteRgb);

// The opening of a baseline JFIF file: SOI, APP0 (length 16), two 8-bit DQT tables, SOF0 at 158.
Bytes JfifHeader(int width, int height);

// Little-endian appenders.
void Put8(Bytes& b, int v);
void Put16(Bytes& b, int v);
void Put32(Bytes& b, uint32_t v);
void PutFloat(Bytes& b, float v);
