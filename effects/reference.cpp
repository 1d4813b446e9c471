// effects/reference.cpp: the straightforward loops behind the optimised surface kernels, for the tests.
#include "effects/reference.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/extent.h"
#include "effects/warp_blocks.h"
#include "gfx/trig.h"

namespace {

// The unsigned 32-bit b makes the sum wider than a byte, so it is tested before it can wrap: 200 +
// 100 gives 300 and is stored as 255.
uint8_t AddClampedByte(uint8_t a, uint32_t b) { return uint8_t(a + b > 255 ? 255 : a + b); }

// Adds blue, green and red of colour (bytes in pixel order) to the pixel, each limited to 255.
void AddColour(uint8_t* pixel, const uint8_t* colour) {
  // Stopping at three channels leaves the pixel's fourth byte as it was.
  for (int c = 0; c < 3; ++c) pixel[c] = AddClampedByte(pixel[c], colour[c]);
}

}  // namespace

void CombineFrameReference(Surface& screen, const Surface& work) {
  // The count is 0 when either surface has no pixels, so the loop then never touches the null
  // pointer.
  const uint32_t n = SharedBytes(screen, work);
  uint8_t* s = screen.Pixels.Data;
  const uint8_t* w = work.Pixels.Data;
  // The work byte picks a row of 256 entries and the old screen byte the column: work 2 over
  // screen 10 reads entry 522.
  for (uint32_t j = 0; j < n; ++j) s[j] = TrailTable[w[j] * 256u + s[j]];
}

void MapBytesReference(Surface& destination, const Surface& source, const ByteTable& table) {
  const uint32_t n = SharedBytes(destination, source);
  for (uint32_t j = 0; j < n; ++j) destination.Pixels.Data[j] = table[source.Pixels.Data[j]];
}

void MapChannelsReference(Surface& destination, const Surface& source, const ByteTable& blue, const ByteTable& green,
                          const ByteTable& red) {
  // Whole pixels only: 10 shared bytes make 2 pixels, and the last 2 bytes stay untouched.
  const uint32_t pixels = SharedPixels(destination, source);
  const ByteTable* tables[3] = {&blue, &green, &red};
  for (uint32_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) destination.Pixels.Data[4 * i + c] = (*tables[c])[source.Pixels.Data[4 * i + c]];
}

void AddSaturatedReference(Surface& destination, const Surface& source) {
  const uint32_t pixels = SharedPixels(destination, source);
  for (uint32_t i = 0; i < pixels; ++i) AddColour(destination.Pixels.Data + 4 * i, source.Pixels.Data + 4 * i);
}

void AddSaturatedOverReference(Surface& destination, const Surface& picture, const Surface& light) {
  // The copy has to come first, since the addition builds on the picture's bytes. A light that is
  // the destination itself is overwritten here before it is added.
  CopySurface(picture, destination);
  AddSaturatedReference(destination, light);
}

void AddIndexedLightReference(Surface& destination, const Surface& source) {
  const uint32_t pixels = LightPixels(destination, source);
  const uint8_t black[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint32_t entry = 4u * source.Pixels.Data[i];
    // An entry counts only if all four of its bytes are there: with 10 bytes of AuxData, index 1
    // ends at byte 8 and is used, index 2 would need byte 12 and adds black.
    const bool held = source.AuxData.Data && entry + 4 <= source.AuxData.Size;
    AddColour(destination.Pixels.Data + 4 * i, held ? source.AuxData.Data + entry : black);
  }
}

void AddGreyLightReference(Surface& destination, const Surface& grey) {
  std::array<uint8_t, 256> identity{};
  for (uint32_t i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  // Mapping each grey level to itself lets the mapped pass do the work, so both share one loop.
  AddMappedGreyLightReference(destination, grey, ByteTable(identity));
}

void AddMappedGreyLightReference(Surface& destination, const Surface& grey, const ByteTable& ramp) {
  const uint32_t pixels = LightPixels(destination, grey);
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint8_t v = ramp[grey.Pixels.Data[i]];
    const uint8_t colour[3] = {v, v, v};
    AddColour(destination.Pixels.Data + 4 * i, colour);
  }
}

void FillWarpBlocksReference(Surface& destination, const Surface& source, const WarpGrid& grid) {
  // An unsuitable destination is left unwritten, whereas an unsuitable source gives a 0 × 0 area
  // and fills the frame with zeros.
  if (!HoldsWarpFrame(destination)) return;
  const WarpArea area = SampleArea(source);
  for (int32_t by = 0; by < 25; ++by) {
    for (int32_t bx = 0; bx < 40; ++bx) {
      const int32_t i = by * WarpColumns + bx;
      int32_t uL = grid.WarpU[i], vL = grid.WarpV[i], uR = grid.WarpU[i + 1], vR = grid.WarpV[i + 1];
      // The left edge's step per line, an eighth of the way to the corner one grid row down; the
      // offsets 41 and 42 rely on rows of 41 points. The shift rounds down, so a difference of −9
      // steps by −2. Each block restarts from its own corners, so this error does not build up
      // across blocks.
      const int32_t dUL = (grid.WarpU[i + 41] - uL) >> 3, dVL = (grid.WarpV[i + 41] - vL) >> 3;
      const int32_t dUR = (grid.WarpU[i + 42] - uR) >> 3, dVR = (grid.WarpV[i + 42] - vR) >> 3;
      for (int32_t ly = 0; ly < 8; ++ly) {
        // The step across is taken anew for each line, because the two edges move by different
        // amounts.
        const int32_t du = (uR - uL) >> 3, dv = (vR - vL) >> 3;
        int32_t u = uL, v = vL;
        for (int32_t k = 0; k < 8; ++k) {
          // The low 8 bits are a fraction: 40960 is column 160. The shift keeps −1 negative, where
          // a division would turn it into column 0.
          const int32_t col = u >> 8, line = v >> 8;
          uint8_t pixel[4] = {0, 0, 0, 0};
          if (col >= 0 && uint32_t(col) < area.Columns && line >= 0 && uint32_t(line) < area.Lines)
            std::memcpy(pixel, area.Pixels + size_t(line) * area.Pitch + size_t(col) * 4, 4);
          std::memcpy(destination.Pixels.Data + size_t(by * 8 + ly) * destination.Pitch + size_t(bx * 8 + k) * 4, pixel, 4);
          u += du;
          v += dv;
        }
        uL += dUL;
        vL += dVL;
        uR += dUR;
        vR += dVR;
      }
    }
  }
}

void BuildWarpGridReference(WarpGrid& grid, float zoomX, float zoomY, float distortion) {
  const double k = distortion;
  for (int32_t r = 0; r < WarpRows; ++r) {
    for (int32_t c = 0; c < WarpColumns; ++c) {
      // Each stored step is a single-precision value; the arithmetic between them is double.
      const float x = float((c - 21) / 42.0);
      // No row gives y = 0: r = 12 yields −0.02 and r = 13 yields 0.02.
      const float y = float((r - 12.5) / 25.0);
      const float rho = float(std::sqrt(double(x) * x + double(y) * y));
      const float angle = float(rho * 180.0 * k + 0.3);  // degrees: the twirl plus a fixed 0.3° tilt
      const double a = angle * 2.0 * std::numbers::pi / 360.0;
      const double cosA = Cosine(a), sinA = Sine(a);
      const float xTurned = float(cosA * x - sinA * y);
      const float yTurned = float(sinA * x + cosA * y);
      const float s = float(rho * k + (1.0 - k));  // the bulge: 1 at distortion 0, ρ at distortion 1
      const float sx = float(double(s) * zoomX);
      const float sy = float(double(s) * zoomY);
      const int32_t i = r * WarpColumns + c;
      grid.WarpU[i] = RoundGridValue(double(xTurned) * sx) + 160 * 256;
      grid.WarpV[i] = RoundGridValue(double(yTurned) * sy) + 100 * 256;
    }
  }
}
