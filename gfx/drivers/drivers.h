// gfx/drivers/drivers.h: the display drivers' units, started from one table in their registration order.
#pragma once

// The VGA hardware unit ("VGA"), the fake true-colour drivers ("Colorcube", "Grayscale", "BW",
// each when a VGA is present) and the VESA support unit ("VESA20", "VESA12"), in that order,
// after the core unit and the VBE support.
void DisplayDriversStartup();
