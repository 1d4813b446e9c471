// tests/gfx/gfx_support.cpp: helpers of the driver tests.
#include "tests/gfx/gfx_support.h"

#include <cstdlib>

#include "gfx/core.h"
#include "gfx/drivers/drivers.h"
#include "gfx/drivers/vbe.h"
#include "gfx/options.h"
#include "platform/pc/adapter_state.h"
#include "platform/host.h"
#include "platform/pc/pc.h"
#include "tests/support/support.h"

std::vector<BannerLine> Banners;

namespace {
// The suite decides the option words of each test: none from the caller's environment.
const bool corvidCleared = [] { return unsetenv("CORVID") == 0; }();

void RecordBanner(std::string_view text, int level) { Banners.push_back({std::string(text), level}); }
}  // namespace

void PrintTo(const BannerLine& line, std::ostream* out) { *out << '"' << line.Text << "\" (" << line.Level << ")"; }

namespace {

std::string StartUnits() {
  ScreenDepthWish = 0;
  Banners.clear();
  SetBannerHook(RecordBanner);
  RunResult r = RunCaptured([] {
    CoreUnitStartup();
    VbeUnitStartup();
    DisplayDriversStartup();
  });
  return r.Output;
}
}  // namespace

std::string StartGraphics(const char* profile) {
  UseAdapter(profile);
  return StartUnits();
}

std::string StartGraphics(const AdapterProfile& profile) {
  UseAdapter("vbe2");
  AdapterState& a = Adapter();
  a.Profile = &profile;
  a.VideoRam.assign(profile.VideoRamBytes, 0);
  ResetVbeBios();  // the ROM: mode list and tables of this adapter
  return StartUnits();
}

uint32_t TestFrameColour(uint32_t i) {
  const uint32_t x = i % 320, y = i / 320;
  const uint32_t band = y / 25;  // eight bands of 25 lines
  const uint32_t v = x * 255 / 319;
  const uint32_t junk = 0xA5000000u;  // the fourth byte carries no colour
  switch (band) {
    case 0: return junk | v << 16;                 // red ramp
    case 1: return junk | v << 8;                  // green ramp
    case 2: return junk | v;                       // blue ramp
    case 3: return junk | v << 16 | v << 8 | v;    // grey ramp
    case 4: {                                      // pure and mixed colours in blocks of 40
      static const uint32_t blocks[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                         0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};
      return junk | blocks[x / 40];
    }
    case 5: return (x * 7 + y * 13) * 0x010203u & 0x00FFFFFFu;  // every low bit in use
    case 6: return uint32_t(x ^ y) * 0x00030507u & 0x00FFFFFFu;
    default: return (255 - v) << 16 | (y * 9 & 255) << 8 | v;
  }
}

std::vector<std::string> DriverNames() {
  std::vector<std::string> names;
  for (DriverRecord* d = Display.Drivers; d; d = d->Next) names.push_back(d->Name);
  return names;
}
