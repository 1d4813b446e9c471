// 3d/load3ds.cpp: the 3DS unit (stand-in until the loader lands).
#include "3d/load3ds.h"

#include "gfx/options.h"

void Scene3dsUnitStartup() { UnitBanner("3DS 'Newer' unit used", 2); }
