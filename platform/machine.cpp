// platform/machine.cpp: the frame end that ties the monitor, virtual time and the keyboard together.
#include "platform/machine.h"

#include "platform/keyboard.h"
#include "platform/monitor.h"
#include "platform/sound.h"

namespace {
uint32_t frames = 0;
}

void EndOfFrame() {
  ++frames;
  QueueScriptedFrameKeys(frames);
  MonitorEndOfFrame();
  SoundEndOfFrame();
}

uint32_t FramesEnded() { return frames; }
