// gfx/drivers/drivers.cpp: the table of the display drivers' units: the one place that knows their registration order.
#include "gfx/drivers/drivers.h"

#include "gfx/drivers/fake_truecolour.h"
#include "gfx/drivers/vesa.h"
#include "gfx/drivers/vga.h"

namespace {
// With equal priorities the driver registered first wins, so "Colorcube" comes before the
// other fake drivers; the list of "driverlist" shows this order too.
void (*const DriverUnits[])() = {
    VgaHardwareStartup,             // "VGA"
    RegisterFakeTrueColourDrivers,  // "Colorcube", "Grayscale", "BW"
    VesaSupportStartup,             // "VESA20", "VESA12"
};
}  // namespace

void DisplayDriversStartup() {
  for (auto unit : DriverUnits) unit();
}
