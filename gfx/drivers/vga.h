// gfx/drivers/vga.h: the VGA hardware routines, the "VGA" driver and the VGA hardware unit.
#pragma once

// Banner, then "VGA", "Colorcube", "Grayscale" and "BW" when a VGA is present.
void VgaHardwareStartup();
