// gfx/drivers/vga.cpp: the VGA hardware unit (stand-in until the drivers land).
#include "gfx/drivers/vga.h"

#include "gfx/options.h"

void VgaHardwareStartup() { UnitBanner("VGA Hardware unit used", 2); }
