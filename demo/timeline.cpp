// demo/timeline.cpp: RunTimeline: where the show starts, how every frame ends, when each scene gives way.
#include "demo/timeline.h"

#include "demo/assets.h"
#include "demo/scenes.h"
#include "demo/show.h"
#include "effects/surface_ops.h"
#include "gfx/core.h"
#include "platform/monitor/capture_progress.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "platform/sound/sound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The scene being shown, and for scene 14 which of its loops (1 the final picture, 2 the
// negative, 3 the closing): written to the trace.
int CurrentScene = 0;
int CurrentLoop = 0;
std::FILE* Trace = nullptr;  // trace=FILE of CORVID_HOST: one line per frame

}  // namespace

void OpenShowTrace() {
  const std::string& name = Host().TraceFile;
  if (name.empty()) return;
  std::string error;
  Trace = OpenFollowedOutput(name, error);
  if (!Trace) RunTimeError("cannot write the trace " + name + " (" + error + ")");
  static char buffer[4096];
  setvbuf(Trace, buffer, _IOLBF, sizeof buffer);  // whole lines: a watcher sees the frames as they come
  AtProgramExit([] {
    if (Trace && std::fclose(Trace) != 0) {
      WriteNote("cannot write the trace " + Host().TraceFile + " (" + std::strerror(errno) + ")");
      RaiseExitCode(2);
    }
    Trace = nullptr;
  });
}

namespace {

// Ends a pass: the trail blend, the show, one key. Escape ends the show after this frame.
void EndFrame() {
  CombineFrame(ScreenSurface, WorkSurface);
  ShowFrame(ScreenSurface);
  PollKeyboard();
  if (Trace) {
    std::fprintf(Trace, "scene %d loop %d pos %u row %u t %d f %d c %d key %u shows %d %s\n", CurrentScene,
                 CurrentLoop, SoundPosition(), SoundRow(), TicksScene(), TicksFree(), TicksCycle(), LastKey,
                 ExtraPictures + 1, PassNote[0] ? PassNote : "-");
    if (std::ferror(Trace)) {
      const int error = errno;
      std::fclose(Trace);
      Trace = nullptr;
      RunTimeError("cannot write the trace " + Host().TraceFile + " (" + std::strerror(error) + ")");
    }
  }
  ExtraPictures = 0;
  PassNote[0] = 0;
  if (LastKey == 27) EndShow();
}

// Passes until the music is past the last position; always at least one.
void RunLoop(void (*pass)(), int lastPosition) {
  do {
    pass();
    EndFrame();
  } while (SoundPosition() <= lastPosition);
}

struct Entry {
  int16_t Start;
  int Scene;
};
// Start positions that enter the show at a later scene; every other value starts at scene 1.
constexpr Entry EntryTable[] = {{5, 2},   {6, 3},   {7, 4},   {8, 5},   {9, 6},   {10, 7},  {11, 8},
                                {12, 9},  {13, 10}, {14, 10}, {15, 11}, {16, 12}, {17, 13}, {99, 14}};
}  // namespace

int FirstSceneFor(int16_t start) {
  for (const Entry& e : EntryTable)
    if (e.Start == start) return e.Scene;
  return 1;
}

[[noreturn]] void RunTimeline() {
  const int first = FirstSceneFor(StartPosition);
  // Scene 1 resumes its zoom where it would be at the start position: 360 ticks a position.
  SetSceneTicks(first == 1 ? int32_t(uint32_t(360) * uint32_t(int32_t(StartPosition))) : 0);
  // A capture's progress line counts to the music after the negative, then the closing.
  SetShowEnd(NegativeLastPosition + 1, ClosingTicks + 1);

  for (int number = first; number <= 13; ++number) {
    const SceneRecord& scene = SceneTable[number - 1];
    CurrentScene = number;
    if (scene.Prepare) scene.Prepare();
    RunLoop(scene.Pass, scene.LastPosition);
  }

  CurrentScene = 14;
  PrepareFinal();
  CurrentLoop = 1;
  RunLoop(PassFinal, FinalLastPosition);
  CurrentLoop = 2;
  RunLoop(PassNegative, NegativeLastPosition);
  CurrentLoop = 3;
  PrepareClosing();
  do {
    PassClosing();
    EndFrame();
  } while (TicksFree() <= ClosingTicks);
  EndShow();
}
