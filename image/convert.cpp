// image/convert.cpp: the image preprocessing unit (stand-in until the converter lands).
#include "image/convert.h"

#include "gfx/options.h"

void ImagePreprocessingStartup() { UnitBanner("Image preprocessing unit used", 2); }
