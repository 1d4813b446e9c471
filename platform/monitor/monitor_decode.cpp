// platform/monitor/monitor_decode.cpp: the scan-out: the current display mode decoded from display memory into 8-bit RGB.
#include <cstring>

#include "platform/pc/adapter.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/monitor_internal.h"
#include "platform/pc/pc.h"

namespace {
// n-bit colour values widened to 8 bits, rounded to the nearest: round(v × 255 / (2^n − 1)).
struct Widen {
  uint8_t Five[32];
  uint8_t Six[64];
  constexpr Widen() : Five(), Six() {
    for (int v = 0; v < 32; ++v) Five[v] = uint8_t((v * 255 + 15) / 31);
    for (int v = 0; v < 64; ++v) Six[v] = uint8_t((v * 255 + 31) / 63);
  }
};
constexpr Widen widen;

using RowDecoder = void (*)(const uint8_t* src, uint8_t* out, int width, const uint8_t* dacRgb);

void Row8(const uint8_t* s, uint8_t* o, int w, const uint8_t* dac) {
  for (int x = 0; x < w; ++x, o += 3) std::memcpy(o, dac + 3 * s[x], 3);
}
// 15 bits: red in 14-10 (swapped: blue), green 9-5, blue in 4-0 (swapped: red).
template <bool Swapped>
void Row15(const uint8_t* s, uint8_t* o, int w, const uint8_t*) {
  for (int x = 0; x < w; ++x, s += 2, o += 3) {
    unsigned v = s[0] | unsigned(s[1]) << 8;
    uint8_t top = widen.Five[(v >> 10) & 31], low = widen.Five[v & 31];
    o[0] = Swapped ? low : top;
    o[1] = widen.Five[(v >> 5) & 31];
    o[2] = Swapped ? top : low;
  }
}
// 16 bits: red in 15-11 (swapped: blue), green 10-5, blue in 4-0 (swapped: red).
template <bool Swapped>
void Row16(const uint8_t* s, uint8_t* o, int w, const uint8_t*) {
  for (int x = 0; x < w; ++x, s += 2, o += 3) {
    unsigned v = s[0] | unsigned(s[1]) << 8;
    uint8_t top = widen.Five[v >> 11], low = widen.Five[v & 31];
    o[0] = Swapped ? low : top;
    o[1] = widen.Six[(v >> 5) & 63];
    o[2] = Swapped ? top : low;
  }
}
// 24 and 32 bits: bytes blue, green, red (swapped: red, green, blue), then 32 bits has one unused.
template <int Bytes, bool Swapped>
void RowDirect(const uint8_t* s, uint8_t* o, int w, const uint8_t*) {
  for (int x = 0; x < w; ++x, s += Bytes, o += 3) {
    o[0] = Swapped ? s[0] : s[2];
    o[1] = s[1];
    o[2] = Swapped ? s[2] : s[0];
  }
}

RowDecoder ChooseDecoder(int bits, bool swapped) {
  switch (bits) {
    case 8: return Row8;
    case 15: return swapped ? Row15<true> : Row15<false>;
    case 16: return swapped ? Row16<true> : Row16<false>;
    case 24: return swapped ? RowDirect<3, true> : RowDirect<3, false>;
    case 32: return swapped ? RowDirect<4, true> : RowDirect<4, false>;
    default: return nullptr;
  }
}
}  // namespace

void DecodeDisplayInto(DecodedPicture& picture) {
  DisplayMode m = CurrentDisplayMode();
  RowDecoder decode = m.Kind == DisplayKind::Text ? nullptr : ChooseDecoder(m.Bits, m.Swapped);
  if (!decode || m.Width <= 0 || m.Height <= 0) {
    picture.Width = picture.Height = 0;
    picture.Rgb.clear();
    return;
  }
  const uint8_t* memory;
  size_t available;
  if (m.Kind == DisplayKind::Vga256) {
    memory = ConventionalMemory() + VgaWindowAddress;
    available = VgaWindowBytes;
  } else {
    AdapterFlushWindow();  // banked writes still in the window reach video RAM first
    memory = AdapterVideoRam();
    available = AdapterVideoRamBytes();
  }
  uint8_t dacRgb[768];
  const uint8_t* dac = AdapterDac();
  for (int i = 0; i < 768; ++i) dacRgb[i] = widen.Six[dac[i] & 63];

  picture.Width = m.Width;
  picture.Height = m.Height;
  picture.Rgb.assign(size_t(m.Width) * m.Height * 3, 0);
  size_t rowBytes = size_t(m.Width) * ((m.Bits + 7) / 8);
  uint8_t* out = picture.Rgb.data();
  for (int y = 0; y < m.Height; ++y, out += size_t(m.Width) * 3) {
    size_t start = size_t(y) * m.Pitch;
    if (start + rowBytes > available) break;  // lines beyond display memory stay black
    decode(memory + start, out, m.Width, dacRgb);
  }
}

DecodedPicture DecodeDisplay() {
  DecodedPicture picture;
  DecodeDisplayInto(picture);
  return picture;
}

void DecodeCaptureFrameInto(DecodedPicture& picture) {
  static int lastWidth = 320, lastHeight = 200;
  DecodeDisplayInto(picture);
  if (picture.Width == 0) {
    picture.Width = lastWidth;
    picture.Height = lastHeight;
    picture.Rgb.assign(size_t(lastWidth) * lastHeight * 3, 0);
  }
  lastWidth = picture.Width;
  lastHeight = picture.Height;
}
