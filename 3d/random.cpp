// 3d/random.cpp: the linear congruential generator behind Random; its first users are the ball tables.
#include "3d/random.h"

uint32_t RandomSeed = 0;

uint32_t Random(uint32_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  return uint32_t((uint64_t(RandomSeed) * n) >> 32);
}
