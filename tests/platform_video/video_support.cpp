// tests/platform_video/video_support.cpp: helpers of the adapter tests.
#include "tests/platform_video/video_support.h"

#include <png.h>

#include <cstdio>

#include "platform/host.h"

RealModeRegisters Int10(uint16_t ax, uint16_t bx) {
  RealModeRegisters r{};
  r.EAX = ax;
  r.EBX = bx;
  SimulateRealModeInt(0x10, r);
  return r;
}

void SetDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  // The index is written once; it moves on after the third component, so a following entry could
  // be sent without setting it again.
  OutPort(0x3C8, index);
  OutPort(0x3C9, r);
  OutPort(0x3C9, g);
  OutPort(0x3C9, b);
}

// There is no range check: x and y must lie inside the picture, and an empty one has no pixel to
// read.
uint32_t PixelAt(const DecodedPicture& p, int x, int y) {
  const uint8_t* px = p.Rgb.data() + (size_t(y) * p.Width + x) * 3;
  return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

DecodedPicture ReadPng(const std::string& path) {
  DecodedPicture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  // The format must be set before the size is computed, since PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
  // The size is filled in only after a complete read, so both failures above return Width 0.
  p.Width = int(image.width);
  p.Height = int(image.height);
  p.Rgb = std::move(rgb);
  return p;
}
