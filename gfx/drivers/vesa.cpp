// gfx/drivers/vesa.cpp: the VESA units (stand-in until the drivers land).
#include "gfx/drivers/vesa.h"

#include "gfx/options.h"

void VbeUnitStartup() { UnitBanner("DXVBE unit used", 2); }
void VesaSupportStartup() { UnitBanner("VESA-support unit used", 2); }
