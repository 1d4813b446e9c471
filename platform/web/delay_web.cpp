// platform/web/delay_web.cpp: the show's waits in the page: the page goes on drawing and playing meanwhile, and in a capture no time passes.
#include <emscripten.h>

#include "platform/host.h"
#include "platform/pc/delay.h"

void Delay(uint32_t milliseconds) {
  if (!Host().CaptureDir.empty()) return;
  emscripten_sleep(milliseconds);
}
