// platform/monitor/picture.h: a decoded picture of the display, as the window, the PNG files and the video take it.
#pragma once
#include <cstdint>
#include <vector>

// What the adapter shows, decoded to 8-bit RGB (3 bytes a pixel, top line first); width and
// height are those of the display (0 × 0 in text mode).
struct DecodedPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};
