// demo/startup.cpp: the fixed start-up order of the units and the show's main sequence.
#include "3d/load3ds.h"
#include "3d/math.h"
#include "demo/assets.h"
#include "demo/music.h"
#include "demo/show.h"
#include "demo/timeline.h"
#include "gfx/core.h"
#include "gfx/drivers/drivers.h"
#include "gfx/drivers/vbe.h"
#include "gfx/kernel_set.h"
#include "gfx/options.h"
#include "image/convert.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc/pc.h"

namespace {
// Every unit's start-up, in the order the units depend on each other. The machine is wired and
// the run-time library (the virtual PC here) comes up first.
void (*const StartupUnits[])() = {
    WireMachine,                // sound card, timer on the sound clock, monitor on the adapter (platform/machine.cpp)
    EnsureMachine,              // run-time library, DPMI host, BIOS
    ChooseKernelSet,            // the vector loops of the effects and the 3D passes, for this processor
    ColorUnitStartup,           // "Color unit used"
    DataUnitStartup,            // log file name
    ImagePreprocessingStartup,  // the scaler
    CoreUnitStartup,            // driver registry, "Dummy", the "driverlist" heading
    VbeUnitStartup,             // protected-mode window function
    DisplayDriversStartup,      // "VGA", "Colorcube", "Grayscale", "BW", "VESA20", "VESA12"
    MatrixUnitStartup,
    Scene3dsUnitStartup,        // trace sink
};
}  // namespace

void RunStartup() {
  Host();  // settings read once, before any other thread exists
  for (auto unit : StartupUnits) unit();
}

[[noreturn]] void MainSequence() {
  SetSceneTicks(0);
  SetFreeTicks(0);
  SetCycleTicks(0);
  LastKey = 0;
  if (Command.HasStartPosition) StartPosition = Command.StartPosition;
  StartMusic();
  LoadAssets(Command.Depth);
  OpenShowTrace();
  InitBallTables();
  BeginAtHostMoment();
  StartPlayback();
  RunTimeline();
}
