// platform/pc/delay.h: the show's waits.
#pragma once
#include <cstdint>

// Waits this many milliseconds of show time: real time, or none at all in a capture.
void Delay(uint32_t milliseconds);
