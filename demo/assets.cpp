// demo/assets.cpp: LoadAssets (being built: for now the frame surfaces and the display only).
#include "demo/assets.h"

#include "gfx/core.h"
#include "platform/machine.h"
#include "platform/output.h"

Surface WorkSurface, StageSurface, OverlaySurface, IndexedSurface, ScreenSurface;

void LoadAssets(int32_t depth) {
  WriteOut("v32bit");
  Create(WorkSurface, 320, 200, 32, 1);
  Create(StageSurface, 320, 200, 32, 1);
  Create(OverlaySurface, 320, 200, 32, 1);
  Create(IndexedSurface, 320, 200, 8, 1);
  Create(ScreenSurface, 320, 200, 32, 1);
  WriteOut(".");
  WriteOut("letsgo");
  Delay(500);
  ScreenDepthWish = depth == 32 ? 0 : uint32_t(depth);
  ChooseDisplayMode(320, 200, 32);
}

void InitBallTables() {}  // placeholder: the ball tables come with the ball effects
