// 3d/random.h: Random, the shared pseudo-random generator of the show (same sequence in every run).
#pragma once
#include <cstdint>

// 0 … n − 1: seed := seed × 134775813 + 1 (mod 2^32), then the high 32 bits of seed × n.
uint32_t Random(uint32_t n);
// The seed; 0 when the program starts and never set by the show (tests put it back to 0).
extern uint32_t RandomSeed;
