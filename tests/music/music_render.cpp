// tests/music/music_render.cpp: renders a module to WAV with libxmp and prints its levels position by position.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/sound/audio_wav.h"
#include "tests/music/render.h"

// Turns one module into a stereo 16-bit WAV and a table of levels for listening checks.
// RenderModule fills a RenderedMusic, MeasureLevel reads slices of it, and the same samples then
// go to the WavWriter. The exit status is 2 for bad usage and 1 when loading or writing fails.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: music_render IN.it OUT.wav [rate]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int rate = argc > 3 ? std::atoi(argv[3]) : 44100;
  RenderedMusic music;
  if (!RenderModule(bytes, rate, music)) {
    std::fprintf(stderr, "music_render: libxmp cannot load %s\n", argv[1]);
    return 1;
  }
  std::printf("order list %d entries with its end marker, duration %.3f s (player estimate %.3f s)\n", music.Orders,
              static_cast<double>(music.Audio.size() / 2) / rate, music.TotalTimeMs / 1000.0);
  // A position lasts 5.12 s, so at 44100 Hz position 1 starts at frame 225792. The loop goes on
  // while a position's start lies inside the audio; a shorter last one is measured over what is
  // left.
  for (int p = 0; p * 5.12 * rate < music.Audio.size() / 2; ++p) {
    const SectionLevel l = MeasureLevel(music, p * 5.12, (p + 1) * 5.12);
    std::printf("position %2d  rms %6.2f dB  peak %5d  full-scale %d\n", p, l.RmsDb, l.Peak, l.FullScale);
  }
  WavWriter wav;
  if (!wav.Open(argv[2], uint32_t(rate), 2, 16)) {
    std::fprintf(stderr, "music_render: cannot create %s.part\n", argv[2]);
    return 1;
  }
  wav.Write(music.Audio.data(), music.Audio.size() * sizeof(int16_t));
  return wav.Finish() ? 0 : 1;
}
