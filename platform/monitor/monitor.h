// platform/monitor/monitor.h: the monitor that scans the emulated adapter out: an SDL2 window, headless, or capture frames.
#pragma once
#include "platform/monitor/picture.h"
#include "platform/monitor/png.h"

// Once per frame: shows the current display (window), writes it (capture), reads the window's
// events (keys into the BIOS buffer; closing the window queues Escape). Paced by the refresh.
// A frame that is not `seen` (replayed before the moment the show is seen from) is neither
// shown, written nor paced; a capture counts it in its frame numbers until it writes its first.
void MonitorEndOfFrame(bool seen = true);

// The adapter reports a mode change: the window opens at the first graphics mode and closes at
// text mode 3.
void MonitorModeChanged();
// The power-on state of the monitor (after the adapter's reset): no window, a display that failed
// before may be tried again.
void ResetMonitor();

// What the adapter shows now, decoded (platform/monitor/picture.h).
DecodedPicture DecodeDisplay();

// WritePng, a picture as a PNG file: platform/monitor/png.h.
