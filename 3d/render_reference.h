// 3d/render_reference.h: the glow line drawn dot by dot, kept to check the renderer's line drawing against.
#pragma once
#include <cstdint>

#include "gfx/surface.h"

// Same end points, clip and bytes as DrawGlowLine: one PlotGlow per dot, in the order of the
// decision-value walk.
void DrawGlowLineReference(Surface& target, uint8_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
