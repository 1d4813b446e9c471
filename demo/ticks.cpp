// demo/ticks.cpp: the three tick counters and TickHandler, which the 70 Hz timer calls.
#include "demo/show.h"

std::atomic<int32_t> SceneTicks{0};
std::atomic<int32_t> FreeTicks{0};
std::atomic<int32_t> CycleTicks{0};

void TickHandler() {
  // One writer (the timer thread); the drawing loop's resets may lose a tick, which is harmless.
  SceneTicks.store(SceneTicks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  FreeTicks.store(FreeTicks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  int32_t c = CycleTicks.load(std::memory_order_relaxed) + 1;
  CycleTicks.store(c >= 90 ? 0 : c, std::memory_order_relaxed);
}
