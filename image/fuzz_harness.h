// image/fuzz_harness.h: the common body of the picture fuzzers: bytes in memory through a reader, into a surface and
// through the scaler, with the program's exits turned into exceptions so that one input never ends the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "image/convert.h"
#include "image/formats.h"
#include "platform/pc/output.h"

struct FuzzExit {
  int Code;
};

// Pictures and conversions larger than this are not made: the fuzzer's memory limit is not the
// subject.
constexpr uint64_t FuzzPictureBytes = uint64_t(1) << 20;

inline void FuzzSetUp() {
  static std::string output;
  static bool done = [] {
    SetExitHandler([](int code) { throw FuzzExit{code}; });
    SetOutputCapture(&output);
    MaxPictureBytes = FuzzPictureBytes;
    return true;
  }();
  (void)done;
  output.clear();
}

// Loads the bytes as the picture file name (its extension picks the reader), converts the
// result to 32 bits at its own size and then at a fixed small one. palette: the bytes are a
// palette file instead.
inline void FuzzPicture(const uint8_t* data, size_t size, const char* name, bool palette = false) {
  FuzzSetUp();
  Surface s;
  try {
    MemoryBlock file = AllocateBlock(uint32_t(size));
    if (size) std::memcpy(file.Data, data, size);
    if (palette) {
      Create(s, 0, 0, 0, 0);
      LoadPaletteFromBlock(s, name, file);
    } else {
      LoadImageFromBlock(s, name, file);
      if (s.Width > 0 && s.Height > 0 && uint64_t(s.Width) * uint64_t(s.Height) * 4 <= FuzzPictureBytes)
        ConvertSurface(s, -1, -1, 32);
      ConvertSurface(s, 33, 17, 32);
    }
  } catch (const FuzzExit&) {
  }
  s.Destroy();
}
