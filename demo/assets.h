// demo/assets.h: the asset set: the five frame surfaces, every picture, palette and 3D scene, the trail table.
#pragma once
#include <cstdint>

#include "gfx/surface.h"

extern Surface WorkSurface, StageSurface, OverlaySurface, IndexedSurface, ScreenSurface;

// Loads everything with the progress line, waits 500 ms and opens the display for 32-bit
// frames; depth is the command line's (8, 15, 16, 24 or 32) and decides the screen.
void LoadAssets(int32_t depth);
// InitSwarm, then InitFountain.
void InitBallTables();
