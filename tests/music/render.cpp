// tests/music/render.cpp: libxmp rendering frame by frame, RMS and peak measurement.
#include "tests/music/render.h"

#include <cmath>
#include <xmp.h>

// Plays a module into memory one libxmp tick at a time and measures slices of the result.
// RenderModule empties its output first, so a refused module leaves no old audio behind, and each
// exit releases what was set up so far. A tick's start is noted before its samples are appended,
// and the tick that reports a loop is dropped, which leaves exactly one pass.
bool RenderModule(const std::vector<uint8_t>& bytes, int rate, RenderedMusic& out) {
  out = RenderedMusic{};
  out.Rate = rate;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    xmp_free_context(ctx);
    return false;
  }
  xmp_module_info mi;
  xmp_get_module_info(ctx, &mi);
  out.Orders = mi.mod->len;
  for (int p = 0; p < mi.mod->pat; ++p) out.PatternRows.push_back(mi.mod->xxp[p]->rows);
  if (xmp_start_player(ctx, rate, 0) != 0) {
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return false;
  }
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    out.TotalTimeMs = fi.total_time;
    out.Ticks.push_back({out.Audio.size() / 2, fi.pos, fi.row});
    const int16_t* pcm = static_cast<const int16_t*>(fi.buffer);
    out.Audio.insert(out.Audio.end(), pcm, pcm + fi.buffer_size / 2);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return true;
}

SectionLevel MeasureLevel(const RenderedMusic& music, double first, double last) {
  // Seconds are cut to whole stereo frames before doubling, so a slice begins on a left sample.
  size_t begin = static_cast<size_t>(first * music.Rate) * 2;
  size_t end = static_cast<size_t>(last * music.Rate) * 2;
  if (end > music.Audio.size()) end = music.Audio.size();
  SectionLevel level{-200.0, 0, 0};
  // An empty slice, or one past the end, counts as -200 dB, the same floor that digital silence
  // gets below.
  if (begin >= end) return level;
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const int v = music.Audio[i];
    sum += static_cast<double>(v) * v;
    const int magnitude = v < 0 ? -v : v;
    if (magnitude > level.Peak) level.Peak = magnitude;
    if (v >= 32767 || v <= -32768) ++level.FullScale;
  }
  const double rms = std::sqrt(sum / static_cast<double>(end - begin)) / 32768.0;
  level.RmsDb = rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
  return level;
}
