// fuzz/fuzz_jpeg.cpp: libFuzzer target: any bytes as a .jpg picture, loaded and converted to 32 bits.
#include "image/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzPicture(data, size, "fuzz.jpg");
  return 0;
}
