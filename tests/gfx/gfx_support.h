// tests/gfx/gfx_support.h: helpers of the driver tests: a machine with a chosen adapter and the graphics units started, recorded banners, test frames.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/surface.h"
#include "tests/support/test_surface.h"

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

// The known test frame of 320 × 200: ramps of red, green, blue and grey, pure colours, patterns
// that use every low bit; the fourth byte is never 0 where it could mislead.
uint32_t TestFrameColour(uint32_t i);

// The names of the registered drivers in list order.
std::vector<std::string> DriverNames();
