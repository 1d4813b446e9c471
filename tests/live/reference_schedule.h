// tests/live/reference_schedule.h: when the reference player's beeps sound and its window flashes, shared by the player and the measurement.
#pragma once
#include <cstdint>
#include <vector>

namespace reference {
constexpr uint32_t Rate = 44100;
constexpr double LengthSeconds = 10.0;
constexpr double BeepSeconds = 0.06;
constexpr double ToneHz = 1000.0;

// Beep starts in seconds from the first sample: gaps of 0.25 to 0.65 s from a fixed sequence, so
// that no two stretches of the pattern look alike.
inline std::vector<double> BeepStarts() {
  std::vector<double> starts;
  uint32_t seed = 12345;
  for (double t = 0.5; t + BeepSeconds < LengthSeconds - 0.25;) {
    starts.push_back(t);
    seed = seed * 1103515245u + 12345u;
    t += 0.25 + double((seed >> 16) % 401) / 1000.0;
  }
  return starts;
}

// Whether the sample at `seconds` lies inside a beep.
inline bool InBeep(const std::vector<double>& starts, double seconds) {
  for (double s : starts)
    if (seconds >= s && seconds < s + BeepSeconds) return true;
  return false;
}
}  // namespace reference
