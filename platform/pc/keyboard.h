// platform/pc/keyboard.h: the BIOS keyboard (int 16h, functions 01h and 00h) over a 16-key buffer.
#pragma once
#include <cstdint>

constexpr int KeyBufferSize = 16;

// Puts a key (its character code) into the BIOS buffer; a full buffer drops it, as the BIOS
// beeps and forgets. Safe from the window's thread and the timer thread alike.
void QueueKey(uint8_t code);

// The scripted keys of CORVID_HOST: frame keys are queued by the frame end before the N-th
// keyboard poll, tick keys by the timer service once it has called its routines N times. The
// player's keys go to the monitor instead (platform/monitor/player.h).
void QueueScriptedFrameKeys(uint32_t pollNumber);
void QueueScriptedTickKeys(uint32_t tickCount);
