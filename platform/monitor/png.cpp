// platform/monitor/png.cpp: PNG files of decoded pictures through libpng, byte-identical for identical pictures.
#include "platform/monitor/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/pc/output.h"

namespace {
// libpng's own complaints stay unsaid: the caller names the file and the reason. The errno of the
// failed write is kept for it.
[[noreturn]] void QuietError(png_structp png, png_const_charp) {
  *static_cast<int*>(png_get_error_ptr(png)) = errno;
  png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

// Kept outside the setjmp frame: the rows are only read. `error` gets the errno of a failed write.
bool WriteStream(std::FILE* file, const DecodedPicture& picture, int& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, QuietError, QuietWarning);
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
  int error = 0;
  bool ok = WriteStream(file, picture, error);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path);
  return ok;
}

bool WritePngAtomically(const std::string& path, const DecodedPicture& picture, std::string& why) {
  if (!Valid(picture)) {
    why = "no picture";
    return false;
  }
  OutputFile out;
  if (!out.Open(path)) {
    why = out.Error();
    return false;
  }
  int error = 0;
  if (!WriteStream(out.File(), picture, error) || std::fflush(out.File()) != 0) out.Failed(error ? error : errno);
  if (out.Finish()) return true;
  why = out.Error();
  return false;
}
