// fuzz/fuzz_palette.cpp: libFuzzer target: any bytes as a palette file.
#include "image/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPicture(data, size, "fuzz.pal", true);
  return 0;
}
