// platform/monitor/frame_end.h: what happens on the machine between two frames of the show.
#pragma once
#include <cstdint>

// Called once per frame by the show's frame end, before its keyboard poll asks the BIOS: the
// scripted keys of this poll are queued, the monitor shows the display and reads the window's events, and in a
// capture virtual time advances by one frame. A frame replayed unseen is neither shown nor written.
void EndOfFrame();
// The number of EndOfFrame calls so far.
uint32_t FramesEnded();
