// demo/scenes.h: the fourteen scenes: a preparation run once and a pass body run once per frame.
#pragma once
#include <cstdint>

// Values the scenes share; they live for the whole show.
extern float Progress;       // a scene's progress or zoom; scenes 13 and 14 read what scene 12 left
extern float WarpAmount;     // the distortion handed to the grid warp
extern bool StrobeFlag;      // toggled every frame by the second half of scene 7
extern int32_t RandomFrame;  // the key frame scene 11 shows

// What a pass did that the trace should tell (a cue taken: "credit2", "strobe=0.300", "dark",
// "decay", "restart"); empty for an ordinary pass. Reset at every frame end.
extern char PassNote[32];
// Pictures a pass has shown before its frame end (scene 2 shows the resting work surface).
extern int ExtraPictures;

struct SceneRecord {
  int Number;
  int LastPosition;  // the scene ends at the first frame end where the music is past it
  void (*Prepare)();
  void (*Pass)();
};

// Puts back everything the scenes change, as it was when the show began (the shared values, the
// frame surfaces and the trail, the staircase's roll, the random generator's seed): the show can
// then be played again from its start. The first call, before the first scene, keeps that state.
void ResetScenes();

// Scenes 1 to 13 in order (index = number − 1); scene 14 has its own three loops.
extern const SceneRecord SceneTable[13];

// Scene 14: its preparation, the final picture, its negative, and the closing.
void PrepareFinal();
void PassFinal();
void PassNegative();
void PrepareClosing();
void PassClosing();
constexpr int FinalLastPosition = 20;
constexpr int NegativeLastPosition = 21;
constexpr int32_t ClosingTicks = 360;  // the closing runs while f ≤ 360: 361 ticks
