// tests/gfx/gfx_support.h: helpers of the driver tests: a machine with a chosen adapter and the graphics units started, recorded banners, test frames.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/surface.h"

struct BannerLine {
  std::string Text;
  int Level;
  bool operator==(const BannerLine&) const = default;
};
void PrintTo(const BannerLine& line, std::ostream* out);
// Every UnitBanner line since the last StartGraphics.
extern std::vector<BannerLine> Banners;

// A powered-on headless machine with this adapter profile and the graphics units started in
// their order (core, VBE support, VGA hardware, VESA support); ScreenDepthWish 0, banners
// recorded. Standard output of the start-up (the "driverlist" lines) is returned.
std::string StartGraphics(const char* profile);
// The same with an adapter of the test's own making (the profile must outlive the test).
std::string StartGraphics(const struct AdapterProfile& profile);

// A surface owned by the test: created cleared, released at the end of its scope.
struct TestSurface : Surface {
  TestSurface(int32_t width, int32_t height, int32_t depth = 32);
  ~TestSurface() override { Destroy(); }
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;
  // 32-bit pixel i := colour(i) (0xXXRRGGBB), or one colour everywhere.
  TestSurface& Paint(uint32_t (*colour)(uint32_t i));
  TestSurface& Fill(uint32_t colour);
  uint32_t PixelAt(uint32_t i) const;
};

// The known test frame of 320 × 200: ramps of red, green, blue and grey, pure colours, patterns
// that use every low bit; the fourth byte is never 0 where it could mislead.
uint32_t TestFrameColour(uint32_t i);

// The names of the registered drivers in list order.
std::vector<std::string> DriverNames();
