// image/wholefile.cpp: ReadWholeFile through the DOS name mapping.
#include "image/wholefile.h"

#include <cstdio>
#include <string>

#include "platform/pc/files.h"
#include "platform/pc/output.h"

// Sizes the file by seeking to its end, rewinds and reads it in one call, closing the handle
// before each RunTimeError.
MemoryBlock ReadWholeFile(std::string_view name) {
  std::FILE* f = OpenDosFile(name, "rb");
  if (!f) return EmptyBlock;
  // Stays -1 when the seek fails, the same value a failed ftell gives, so one test catches both.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    RunTimeError("cannot read " + std::string(name));
  }
  if (uint64_t(size) > UINT32_MAX) {  // long may be only 32 bits wide
    std::fclose(f);
    RunTimeError("file too large: " + std::string(name));
  }
  MemoryBlock block = AllocateBlock(uint32_t(size));
  size_t got = size ? std::fread(block.Data, 1, size_t(size), f) : 0;
  // A short count means failure; ferror needs the stream still open, so the result is kept past
  // fclose.
  bool failed = got != size_t(size) || std::ferror(f);
  std::fclose(f);
  if (failed) RunTimeError("read error in " + std::string(name));
  return block;
}
