// platform/pc/delay.cpp: the show's waits on the desktop: the thread sleeps, or in a capture no time passes.
#include <chrono>
#include <thread>

#include "platform/host.h"
#include "platform/pc/delay.h"

void Delay(uint32_t milliseconds) {
  if (!Host().CaptureDir.empty()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
