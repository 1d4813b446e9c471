// demo/ticks.cpp: the three tick counters and TickHandler, which the 70 Hz timer calls.
#include "demo/show.h"

std::atomic<int32_t> SceneTicks{0};
std::atomic<int32_t> FreeTicks{0};
std::atomic<int32_t> CycleTicks{0};

void TickHandler() {
  // The timer thread only adds to the counters in place, so a reset that the drawing loop stores
  // at any moment holds; at most the one tick that meets it is lost.
  SceneTicks.fetch_add(1, std::memory_order_relaxed);
  FreeTicks.fetch_add(1, std::memory_order_relaxed);
  int32_t c = CycleTicks.load(std::memory_order_relaxed);
  while (!CycleTicks.compare_exchange_weak(c, c + 1 >= 90 ? 0 : c + 1, std::memory_order_relaxed)) {
  }
}
