// tests/sound/tiny_module.h: a small valid Impulse Tracker module (sample mode) for the sound tests.
#pragma once
#include <cstdint>
#include <vector>

// One channel, one looping 16-bit sample, a note on row 0 of every pattern. The order list holds
// `orders` entries cycling through `patterns` patterns of `rows` rows; speed 2 at tempo 125 gives
// 40 ms a row.
std::vector<uint8_t> TinyItModule(int orders, int patterns = 3, int rows = 128, int speed = 2, int tempo = 125);
