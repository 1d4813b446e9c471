// 3d/math.cpp: the matrix unit (stand-in until the math lands).
#include "3d/math.h"

#include "gfx/options.h"

void MatrixUnitStartup() { UnitBanner("Matrix unit used", 2); }
