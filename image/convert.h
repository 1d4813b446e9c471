// image/convert.h: ConvertSurface, the scaler that changes a picture's depth and size; the unit's start-up.
#pragma once
#include <cstdint>

#include "gfx/surface.h"

void ImagePreprocessingStartup();
