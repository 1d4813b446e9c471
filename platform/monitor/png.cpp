// platform/monitor/png.cpp: PNG files of decoded pictures through libpng, byte-identical for identical pictures.
#include "platform/monitor/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

namespace {
// Kept outside the setjmp frame: the rows are only read.
bool WriteStream(std::FILE* file, const DecodedPicture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Fixed settings, so the same picture always gives the same bytes. Run-length matching over
  // the left-neighbour differences writes a show frame three to five times faster than the
  // default search at level 6, for files 5 to 20 % larger.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, png_uint_32(picture.Width), png_uint_32(picture.Height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const uint8_t* row = picture.Rgb.data();
  for (int y = 0; y < picture.Height; ++y, row += size_t(picture.Width) * 3) png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Valid(const DecodedPicture& picture) {
  return picture.Width > 0 && picture.Height > 0 && picture.Width <= 16384 && picture.Height <= 16384 &&
         picture.Rgb.size() == size_t(picture.Width) * size_t(picture.Height) * 3;
}
}  // namespace

bool WritePng(const char* path, const DecodedPicture& picture) {
  if (!Valid(picture)) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = WriteStream(file, picture);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path);
  return ok;
}

bool WritePngAtomically(const std::string& path, const DecodedPicture& picture) {
  std::string part = path + ".part";
  if (!WritePng(part.c_str(), picture)) return false;
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}
