// tools/musicgen/score.h: the show's music "data\coo2.it": its instruments, its score position by position, its file bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/musicgen/itmodule.h"

constexpr int ScoreRows = 128;       // rows in every pattern
constexpr int ScorePositions = 24;   // 0–21 are heard in the show, 22 and 23 are the tail

ItModule ComposeShowModule();
std::vector<uint8_t> BuildShowModule();  // WriteItModule(ComposeShowModule())
