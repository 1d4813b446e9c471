// demo/scenes.cpp: what each of the fourteen scenes prepares and draws, pass by pass.
//
// t, f and c are the scene, free and cycle tick counters, pos and row the music's order position
// and row. Each pass reads every counter once, so the steps of one pass agree with each other.
// Reals are worked out in double precision and rounded to single precision where they are kept
// (Progress, WarpAmount) or handed on as real arguments.
#include "demo/scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "3d/balls.h"
#include "3d/math.h"
#include "3d/random.h"
#include "3d/render.h"
#include "demo/assets.h"
#include "demo/music.h"
#include "demo/show.h"
#include "effects/surface_ops.h"
#include "effects/tables.h"
#include "effects/warp.h"
#include "gfx/core.h"
#include "gfx/trig.h"
#include "platform/sound/sound.h"

float Progress = 0.0f;
float WarpAmount = 0.0f;
bool StrobeFlag = false;
int32_t RandomFrame = 0;
int ExtraPictures = 0;
char PassNote[32] = "";

namespace {
constexpr uint8_t GlowIntensity = 40;

// Rounding to the nearest integer, halves to the even neighbour.
int32_t Round(double v) { return int32_t(std::nearbyint(v)); }
float Single(double v) { return static_cast<float>(v); }

void PutCentred(const Surface& picture, Surface& destination) {
  PutSurface(160 - picture.Width / 2, 100 - picture.Height / 2, picture, destination);
}

// The fades use the factor itself below 1 and the identity from 1 on.
ByteTable FadeTable(float progress) { return BuildScaleTable(progress < 1.0f ? progress : 1.0f); }

// Per-colour scaling: one factor each for blue, green and red.
void ScaleChannels(Surface& destination, const Surface& source, float blue, float green, float red) {
  MapChannels(destination, source, BuildScaleTable(blue), BuildScaleTable(green), BuildScaleTable(red));
}

// The 3D scenes' frame: the wireframe added as light, the two bars on top.
void AddWireframeAndBars() {
  AddIndexedLight(WorkSurface, IndexedSurface);
  PutSurface(0, 0, Smalt, WorkSurface);
  PutSurface(0, 163, Smalb, WorkSurface);
}

// Scene 1: the title zooms in out of a twirl; the credits appear as light at positions 2 to 4.
void PassTitleZoom() {
  const int32_t t = TicksScene();
  Progress = Single(256 - (1 - t / 1800.0) * 256);
  GridWarp(WorkSurface, Vintekka, Single(320.0 * Progress), Single(200.0 * Progress), Single(1 - t / 1800.0));
  const int pos = SoundPosition(), row = SoundRow();
  if (row > 14 && row < 33) {
    const Surface* credit = pos == 2 ? &Credit1 : pos == 3 ? &Credit2 : pos == 4 ? &Credit3 : nullptr;
    if (credit) {
      AddGreyLight(WorkSurface, *credit);
      std::snprintf(PassNote, sizeof PassNote, "credit%d", pos - 1);
    }
  }
}

// Scene 2: the title zooms on and fades to black; once black the work surface rests.
void PrepareZoomFade() { SetSceneTicks(0); }
void PassZoomFade() {
  const int32_t t = TicksScene();
  Progress = Single((1 - t / 1080.0) * 256);
  GridWarp(StageSurface, Vintekka, Single(320.0 * Progress), Single(200.0 * Progress), Single(-t / 1080.0));
  Progress = Single(1 - (t / 360.0) * 1.1);
  if (Progress > 0) {
    MapBytes(WorkSurface, StageSurface, BuildScaleTable(Progress));
  } else {
    ShowFrame(WorkSurface);  // such a pass shows two pictures
    ++ExtraPictures;
  }
}

// Scene 3: colars fades in, restarts its fade-out on row 65; the swarm comes after row 96.
void PrepareColars() {
  SetSceneTicks(0);
  SetFreeTicks(0);
}
void PassColars() {
  CopySurface(Colars, StageSurface);
  const int row = SoundRow();
  if (row == 65) {
    SetSceneTicks(0);
    std::snprintf(PassNote, sizeof PassNote, "restart");
  }
  const int32_t t = TicksScene();
  if (row < 64) {
    Progress = Single(t / 90.0);
    MapBytes(WorkSurface, StageSurface, FadeTable(Progress));
  } else {
    Progress = std::clamp(Single((360 - t) / 90.0), 0.0f, 1.0f);
    MapBytes(WorkSurface, StageSurface, BuildScaleTable(Progress));
    if (Progress < 1 && row > 96)
      BallSwarm(WorkSurface, Single(1 - Progress), Single(1 + Progress * 3.0), TicksFree());
  }
}

// Scenes 4 and 5: elect fades in with the swarm, then out while the swarm spreads.
void PrepareElect() {
  ClearSurface(StageSurface);
  PutCentred(Elect, StageSurface);
  SetSceneTicks(0);
}
void PassElectIn() {
  Progress = Single(TicksScene() / 90.0);
  MapBytes(WorkSurface, StageSurface, FadeTable(Progress));
  BallSwarm(WorkSurface, 1.0f, 1.0f, TicksFree());
}
void PassElectOut() {
  Progress = Single((360 - TicksScene()) / 90.0);
  MapBytes(WorkSurface, StageSurface, FadeTable(Progress));
  if (Progress < 1) BallSwarm(WorkSurface, Progress, Single(1 + (1 - double(Progress)) * 2.0), TicksFree());
  else BallSwarm(WorkSurface, 1.0f, 1.0f, TicksFree());
}

// The wobble of scenes 6 and 7: gentle for 120 rows, then strong with a fixed zoom.
void Wobble(int row, int32_t t, int32_t c) {
  if (row < 120) {
    WarpAmount = Single(0.1 * Sine(DegreesToRadians(2.0 * t)));
    Progress = Single(179.2 + (44.0 * c) / 90);
  } else {
    WarpAmount = Single(0.5 - 0.2 * Sine(DegreesToRadians(4.0 * t)));
    Progress = 179.2f;
  }
}

// The logo scrolls 960 pixels a position: two copies 640 apart.
int32_t LogoScroll(int32_t t) { return int32_t((960 * int64_t(t)) / 360); }

// Scene 6: tryne under a wobbling warp, the logo scrolling left at the top.
void PrepareWobble() {
  SetSceneTicks(0);
  SetCycleTicks(0);
}
void PassWobble() {
  const int32_t t = TicksScene(), c = TicksCycle();
  Wobble(SoundRow(), t, c);
  GridWarp(WorkSurface, Tryne, Single(320.0 * Progress), Single(200.0 * Progress), WarpAmount);
  PutSurface(320 - LogoScroll(t), 10, Vintlogo, WorkSurface);
  PutSurface(960 - LogoScroll(t), 10, Vintlogo, WorkSurface);
}

// Scene 7: tryne turned over; in the second half it strobes; the logo scrolls right at the bottom.
void PrepareMirror() { SetSceneTicks(0); }
void PassMirror() {
  const int32_t t = TicksScene(), c = TicksCycle();
  const int row = SoundRow();
  Wobble(row, t, c);
  if (row < 120) {
    GridWarp(WorkSurface, Tryne, Single(-320.0 * Progress), Single(-200.0 * Progress), WarpAmount);
  } else {
    GridWarp(StageSurface, Tryne, Single(-320.0 * Progress), Single(-200.0 * Progress), WarpAmount);
    const float factor = StrobeFlag ? Single(1.2 + c / 180.0) : 0.3f;
    MapBytes(WorkSurface, StageSurface, BuildScaleTable(factor));
    std::snprintf(PassNote, sizeof PassNote, "strobe=%.3f", double(factor));
    StrobeFlag = !StrobeFlag;
  }
  PutSurface(-640 + LogoScroll(t), 140, Vintlogo, WorkSurface);
  PutSurface(-1280 + LogoScroll(t), 140, Vintlogo, WorkSurface);
}

// Scenes 8 and 9: a picture lit through the mask, the ramp turning from the mask to its
// inverse over a position; the slide show of bil1 to bil3.
void LitThroughMask(const Surface& picture) {
  const int32_t t = TicksScene();
  CopySurface(picture, WorkSurface);
  Progress = Single(255.0 * t / 360);
  // Past the end of its position the ends would leave the byte range; the ramp keeps them in it.
  AddMappedGreyLight(WorkSurface, Mask, BuildRampTable(Round(Progress), Round(255 - double(Progress))));
  const int32_t k = (t / 5) % 4;
  const Surface& slide = k == 0 ? Bil1 : k == 2 ? Bil3 : Bil2;
  PutSurface(170, 106, slide, WorkSurface);
}
void PrepareKaill1() { SetSceneTicks(0); }
void PassKaill1() { LitThroughMask(Kaill1); }
void PrepareKaill2() {
  SetSceneTicks(0);
  SetFreeTicks(0);
}
void PassKaill2() { LitThroughMask(Kaill2); }

// Scene 10: the staircase, animated once through its track; upside down from position 14.
void PrepareStaircase() {
  TakePalette(IndexedSurface, Palette3d);
  SetSceneTicks(0);
}
void PassStaircase() {
  ClearSurface(WorkSurface);
  ClearSurface(IndexedSurface);
  if (SoundPosition() > 13) Trapa.RollOffset = 180.0f;
  const int32_t frame = Round(Trapa.FrameCount * (TicksScene() / 720.0));
  RenderScene(Trapa, IndexedSurface, frame, GlowIntensity, true);
  AddWireframeAndBars();
}

// Scene 11: the staircase at random key frames over god, dark on every third row.
void PrepareFlicker() {
  TakePalette(IndexedSurface, PaletteGol);
  SetSceneTicks(0);
  RandomFrame = int32_t(Random(uint32_t(Trapa.FrameCount)));
}
void PassFlicker() {
  ClearSurface(WorkSurface);
  ClearSurface(IndexedSurface);
  if (SoundPosition() > 13) Trapa.RollOffset = 180.0f;
  if (SoundRow() % 3 == 2) {
    RandomFrame = int32_t(Random(uint32_t(Trapa.FrameCount)));
    std::snprintf(PassNote, sizeof PassNote, "dark");
  } else {
    RenderScene(Trapa, IndexedSurface, RandomFrame, GlowIntensity, true);
  }
  PutCentred(God, WorkSurface);
  AddWireframeAndBars();
}

// Scene 12: the frame zooms into itself with a colour decay; the fountain; colars3 on top.
void PrepareFeedback() {
  SetSceneTicks(0);
  SetFreeTicks(0);
  ClearSurface(OverlaySurface);
  PutCentred(Colars3, OverlaySurface);
}
void PassFeedback() {
  const int32_t t = TicksScene();
  int32_t f = TicksFree();
  if (SoundPosition() < 16) {
    // Only in the first frames after a start at 16, while the music has not moved there yet.
    ScaleChannels(StageSurface, WorkSurface, 0.96f, 0.95f, 0.97f);
    SetFreeTicks(0);
    f = 0;
    std::snprintf(PassNote, sizeof PassNote, "decay");
  } else {
    Progress = Single(t / 360.0);
    const double p = Progress;
    ScaleChannels(StageSurface, WorkSurface, Single(0.2 + p * 0.3 + 0.7 * (1 - p) * Sine(f / 30.0)),
                  Single(0.3 + p * 0.3 + 0.7 * (1 - p) * Sine(f / 42.0)),
                  Single(0.4 + p * 0.3 + 0.7 * (1 - p) * Sine(f / 51.0)));
  }
  WarpAmount = Single(0.4 - 0.05 * Sine(DegreesToRadians(t)));
  GridWarp(WorkSurface, StageSurface, 80640.0f, 49920.0f, WarpAmount);
  BallFountain(WorkSurface, t, f);
  AddSaturated(WorkSurface, OverlaySurface);
}

// Scene 13: the glowing balls in pulsing colours over bak1.
void PrepareBalls() {
  TakePalette(IndexedSurface, Palette3d);
  SetSceneTicks(0);
}
void PassBalls() {
  ClearSurface(OverlaySurface);
  ClearSurface(IndexedSurface);  // last: the wireframe finds most of it still in the first-level cache
  const int32_t frame = Round(Baller.FrameCount * ((4.0 * TicksScene()) / 360));
  RenderScene(Baller, IndexedSurface, frame, GlowIntensity, true);
  AddIndexedLight(OverlaySurface, IndexedSurface);
  const double f = TicksFree(), q = 1 - double(Progress);
  ScaleChannels(StageSurface, OverlaySurface, Single(0.4 + 0.2 * q * Sine(f / 30)),
                Single(0.4 + 0.2 * q * Sine(f / 42)), Single(0.5 + 0.2 * q * Sine(f / 51)));
  AddSaturatedOver(WorkSurface, Bak1, StageSurface);  // bak1 with the pulsing light on it
}
}  // namespace

void ResetScenes() {
  static bool kept = false;
  static uint32_t seed = 0;
  if (!kept) {
    kept = true;
    seed = RandomSeed;
    return;
  }
  RandomSeed = seed;
  Progress = WarpAmount = 0.0f;
  StrobeFlag = false;
  RandomFrame = 0;
  ExtraPictures = 0;
  PassNote[0] = 0;
  for (Scene3D* scene : {&Tunnel, &Trapa, &Baller}) scene->RollOffset = 0.0f;
  for (Surface* s : {&WorkSurface, &StageSurface, &OverlaySurface, &IndexedSurface, &ScreenSurface}) ClearSurface(*s);
}

const SceneRecord SceneTable[13] = {
    {1, 4, nullptr, PassTitleZoom},
    {2, 5, PrepareZoomFade, PassZoomFade},
    {3, 6, PrepareColars, PassColars},
    {4, 7, PrepareElect, PassElectIn},
    {5, 8, PrepareElect, PassElectOut},
    {6, 9, PrepareWobble, PassWobble},
    {7, 10, PrepareMirror, PassMirror},
    {8, 11, PrepareKaill1, PassKaill1},
    {9, 12, PrepareKaill2, PassKaill2},
    {10, 14, PrepareStaircase, PassStaircase},
    {11, 15, PrepareFlicker, PassFlicker},
    {12, 17, PrepareFeedback, PassFeedback},
    {13, 19, PrepareBalls, PassBalls},
};

// Scene 14: the final picture, then its negative; the music stops; the final picture pulses
// with the help text on top.
void PrepareFinal() { SetSceneTicks(0); }
void PassFinal() { CopySurface(Final, WorkSurface); }
void PassNegative() {
  CopySurface(Final, StageSurface);
  MapBytes(WorkSurface, StageSurface, BuildRampTable(255, 0));
}
void PrepareClosing() {
  ClearSurface(OverlaySurface);
  StopMusicOutput();
  PutCentred(Help, OverlaySurface);
  SetFreeTicks(0);
}
void PassClosing() {
  CopySurface(Final, StageSurface);
  const double f = TicksFree(), q = 1 - double(Progress);
  ScaleChannels(WorkSurface, StageSurface, Single(0.4 + 0.07 * q * Sine(f / 10.5)),
                Single(0.4 + 0.07 * q * Sine(f / 13.7)), Single(0.4 + 0.07 * q * Sine(f / 11.6)));
  AddSaturated(WorkSurface, OverlaySurface);
}
