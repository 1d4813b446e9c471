// demo/timeline.h: the scene timeline keyed to the music position.
#pragma once
#include <cstdint>

// The scene that a start position enters: 2 to 14 from the entry table, 1 for any other value.
int FirstSceneFor(int16_t start);
// Opens the trace file of CORVID_HOST's trace= word, before the show starts.
void OpenShowTrace();
// From the scene that StartPosition selects to the closing; ends in EndShow.
[[noreturn]] void RunTimeline();
