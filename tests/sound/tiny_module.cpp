// tests/sound/tiny_module.cpp: the tests' small Impulse Tracker module, put together with the music generator's module writer.
#include "tests/sound/tiny_module.h"

#include "tools/musicgen/itmodule.h"

// Fills an ItModule with one looping square wave and patterns that each hold a single note, then
// serialises it; `patterns` must not be 0 when `orders` is positive, because of the modulo.
std::vector<uint8_t> TinyItModule(int orders, int patterns, int rows, int speed, int tempo) {
  ItModule m;
  m.Name = "tiny";
  m.Speed = uint8_t(speed);
  m.Tempo = uint8_t(tempo);
  m.ChannelPan = {32};
  SynthSample square;
  square.Name = "square";
  for (int i = 0; i < 64; ++i) square.Data.push_back(i < 32 ? 0x2000 : -0x2000);
  square.LoopEnd = 64;
  // The 64-sample period played at 33452 Hz sounds at about 523 Hz.
  square.C5Speed = 8363 * 4;
  m.Samples = {square};
  for (int p = 0; p < patterns; ++p) {
    ItPattern pattern(rows, 1);
    pattern.At(0, 0).Note = uint8_t(48 + 12 * p);
    pattern.At(0, 0).Sample = 1;
    m.Patterns.push_back(pattern);
  }
  for (int i = 0; i < orders; ++i) m.Orders.push_back(uint8_t(i % patterns));
  return WriteItModule(m);
}
