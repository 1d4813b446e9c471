// gfx/drivers/vesa.h: the VBE support unit and the VESA support unit with the "VESA20" and "VESA12" drivers.
#pragma once

void VbeUnitStartup();
void VesaSupportStartup();
