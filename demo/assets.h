// demo/assets.h: the asset set: the five frame surfaces, every picture, palette and 3D scene, the trail table.
#pragma once
#include <cstdint>

#include "3d/scene3d.h"
#include "gfx/surface.h"

// The frame surfaces, all 320 × 200: the frame being composed, an intermediate layer, a
// picture centred on black added on top, the 8-bit target of the wireframe renderer, and what
// the display shows (it keeps its content from frame to frame: the trail).
extern Surface WorkSurface, StageSurface, OverlaySurface, IndexedSurface, ScreenSurface;

// The pictures by role, converted to 32 bits at load except the 8-bit grey credits and mask.
extern Surface Colars3, Vintekka, Elect, Colars, Credit1, Credit2, Credit3, Kule, Bak1, Help, God, Affect,
    Kaill1, Kaill2, Kailloye, Munn, Tryne, Greets, Final, Bil1, Bil2, Bil3, Mask, Vintlogo, Smalt, Smalb;
// Palette records: no pixels, only the two palette blocks.
extern Surface Palette3d, PaletteGol;
// The 3D scenes; tunnel is loaded but never shown.
extern Scene3D Tunnel, Trapa, Baller;

// Loads everything with the progress line, waits 500 ms and opens the display for 32-bit
// frames; depth is the command line's (8, 15, 16, 24 or 32) and decides the screen.
void LoadAssets(int32_t depth);
// InitSwarm, then InitFountain; the ball picture is kule.
void InitBallTables();
