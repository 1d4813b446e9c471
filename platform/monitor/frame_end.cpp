// platform/monitor/frame_end.cpp: the frame end that ties the monitor, virtual time and the keyboard together.
#include "platform/monitor/frame_end.h"

#include "platform/pc/keyboard.h"
#include "platform/monitor/monitor.h"
#include "platform/monitor/player.h"
#include "platform/sound/sound.h"

namespace {
uint32_t frames = 0;
}

void EndOfFrame() {
  ++frames;
  QueueScriptedFrameKeys(frames);
  PressScriptedPlayerKeys(frames);
  MonitorEndOfFrame(!PlayerReplaying());
  SoundEndOfFrame();
  PlayerFrameEnded();
}

uint32_t FramesEnded() { return frames; }
