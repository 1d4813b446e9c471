// demo/timeline.cpp: RunTimeline: where the show starts, how every frame ends, when each scene gives way.
#include "demo/timeline.h"

#include "demo/assets.h"
#include "demo/scenes.h"
#include "demo/show.h"
#include "effects/surface_ops.h"
#include "gfx/core.h"
#include "demo/music.h"
#include "platform/monitor/capture_progress.h"
#include "platform/monitor/frame_end.h"
#include "platform/monitor/player.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "platform/sound/sound.h"
#include "platform/sound/timer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// The scene being shown, and for scene 14 which of its loops (1 the final picture, 2 the
// negative, 3 the closing): written to the trace.
int CurrentScene = 0;
int CurrentLoop = 0;
std::FILE* Trace = nullptr;  // trace=FILE of CORVID_HOST: one line per frame

// Where each scene's first frame is seen in the uninterrupted show (index = number − 1; -1: not
// shown), and where the show ends, in seconds.
double SceneStarts[14] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
double ShowLength = 0;

// A player's key has asked for another moment: the show begins again, replayed unseen up to it.
bool restart = false;
int64_t restartMicros = 0;  // the moment asked for, or
int restartScene = 0;       // the scene whose first frame is asked for
int seenFromScene = 0;      // the replay under way ends where this scene begins

uint32_t ReplayFps() { return Host().Fps ? Host().Fps : 60; }

// The time of a frame end: frame j ends j / fps seconds into the show.
double FrameTime(uint64_t frame) { return double(frame) / ReplayFps(); }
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

// Ends a pass: the trail blend, the show, the machine's frame end (the monitor shows the frame and
// reads the window, virtual time moves, the sound goes on), one key. Escape ends the show after
// this frame.
void AskFor(PlayerKey key);

void EndFrame() {
  CombineFrame(ScreenSurface, WorkSurface);
  ShowFrame(ScreenSurface);
  const bool seen = !PlayerReplaying();
  EndOfFrame();
  PollKeyboard();
  if (Trace && seen) {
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
  const PlayerKey key = PlayerTakeKey();
  if (key != PlayerKey::None) AskFor(key);
}

// Passes until the music is past the last position; always at least one. A player's key that
// asks for another moment ends it at once.
void RunLoop(void (*pass)(), int lastPosition) {
  do {
    pass();
    EndFrame();
  } while (!restart && SoundPosition() <= lastPosition);
}

// A scene begins: the replay that waits for it ends, so that its first frame is seen.
bool BeginScene(int number) {
  CurrentScene = number;
  CurrentLoop = 0;
  if (seenFromScene && number >= seenFromScene) {
    seenFromScene = 0;
    PlayerSeen();
  }
  return !restart;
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

namespace {
// The show from its entry to the closing's last frame; returns early when a player's key asks
// for another moment.
void PlayScenes() {
  const int first = FirstSceneFor(StartPosition);
  // Scene 1 resumes its zoom where it would be at the start position: 360 ticks a position.
  SetSceneTicks(first == 1 ? int32_t(uint32_t(360) * uint32_t(int32_t(StartPosition))) : 0);
  // A capture's progress line counts to the music after the negative, then the closing.
  SetShowEnd(NegativeLastPosition + 1, ClosingTicks + 1);

  for (int number = first; number <= 13; ++number) {
    const SceneRecord& scene = SceneTable[number - 1];
    if (!BeginScene(number)) return;
    if (scene.Prepare) scene.Prepare();
    RunLoop(scene.Pass, scene.LastPosition);
    if (restart) return;
  }

  if (!BeginScene(14)) return;
  PrepareFinal();
  CurrentLoop = 1;
  RunLoop(PassFinal, FinalLastPosition);
  if (restart) return;
  CurrentLoop = 2;
  RunLoop(PassNegative, NegativeLastPosition);
  if (restart) return;
  CurrentLoop = 3;
  PrepareClosing();
  do {
    PassClosing();
    EndFrame();
  } while (!restart && TicksFree() <= ClosingTicks);
}

// The show begins (again) at a moment or at a scene's first frame: everything before it is
// replayed unseen and unheard in virtual time, at the frame rate of fps=.
void ReplayTo(int64_t micros, int scene) {
  const bool capturing = !Host().CaptureDir.empty();
  const uint64_t frames = uint64_t(micros) * ReplayFps() / 1000000;
  if (scene > FirstSceneFor(StartPosition)) {
    SoundReplayFrom(-1);
    PlayerReplay(0, true);
    seenFromScene = scene;
  } else if (frames > 0 || (capturing && micros > 0)) {
    SoundReplayFrom(micros);
    PlayerReplay(frames);
    seenFromScene = 0;
  } else {
    SoundReplayFrom(0);
    PlayerReplay(0);
    seenFromScene = 0;
  }
}

// 83.5 s as "1:23" (a length: "1:24").
std::string ShownTime(double seconds, bool length = false) {
  char text[32];
  const int whole = int(length ? std::ceil(seconds) : seconds);
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

void AskFor(PlayerKey key) {
  const double now = ShowSecondsNow();
  const double step = 5.0;
  int scene = 0;
  double to = -1;
  switch (key) {
    case PlayerKey::Start: to = 0; break;
    case PlayerKey::Back: to = std::max(0.0, now - step); break;
    case PlayerKey::Forward:
      if (now + step < ShowLength) to = now + step;
      break;
    case PlayerKey::PreviousScene:
      scene = std::max(1, CurrentScene - 1);
      to = 0;
      break;
    case PlayerKey::NextScene:
      if (CurrentScene < 14) scene = CurrentScene + 1;
      break;
    case PlayerKey::Moment:
      if (PlayerMoment() < ShowLength) to = std::max(0.0, PlayerMoment());
      break;
    default: break;
  }
  if (to < 0 && scene == 0) return;
  restart = true;
  restartScene = scene;
  restartMicros = scene ? 0 : int64_t(std::llround(to * 1e6));
}

// Everything of the show goes back to its start, and it plays again up to the moment asked for.
void BeginAgain() {
  restart = false;
  TimerRemoveRoutine(TickHandler);
  SoundStopOutput();
  SetSceneTicks(0);
  SetFreeTicks(0);
  SetCycleTicks(0);
  LastKey = 0;
  ResetScenes();
  ReplayTo(restartMicros, restartScene);
  StartPlayback();
}
}  // namespace

void MarkScenes() {
  const uint16_t start = uint16_t(StartPosition);
  // The music begins at the start position when the module has it, else at its beginning.
  double origin = SoundPositionSeconds(Music, start);
  if (origin < 0) origin = 0;
  const double fps = ReplayFps();
  const int first = FirstSceneFor(StartPosition);
  // A scene begins at the frame after the first frame end at which the music is past the last
  // position of the one before; each runs at least one frame.
  uint64_t end = 0;  // the frame end after which the scene begins
  auto after = [&](int lastPosition) {
    const double t = SoundPositionSeconds(Music, uint16_t(lastPosition + 1)) - origin;
    const uint64_t reached = t >= 0 ? uint64_t(std::ceil(t * fps - 1e-9)) : end + 1;
    end = std::max(end + 1, reached);
  };
  for (int number = 1; number <= 14; ++number) {
    if (number < first) continue;
    if (number > first) after(number == 14 ? SceneTable[12].LastPosition : SceneTable[number - 2].LastPosition);
    SceneStarts[number - 1] = double(end) / fps;
  }
  after(FinalLastPosition);
  after(NegativeLastPosition);
  // The closing: 361 ticks from its first frame end.
  const double closing = (ClosingTicks + 1) * double(TickPeriod) / TimerInputClock;
  ShowLength = std::ceil((double(end) / fps + closing) * fps) / fps;
}

double SceneStartSeconds(int scene) { return scene >= 1 && scene <= 14 ? SceneStarts[scene - 1] : -1; }
double ShowLengthSeconds() { return ShowLength; }
int ShowingScene() { return CurrentScene; }

double ShowSecondsNow() {
  if (SoundInVirtualTime()) return FrameTime(PlayerFrame());
  return double(TimerTickCount()) * TickPeriod / TimerInputClock;
}

void BeginAtHostMoment() {
  MarkScenes();
  PlayerSetMarks(SceneStarts, 14, ShowLength);
  PlayerWatchClock(ShowSecondsNow);
  const int64_t from = Host().FromMicros;
  if (from <= 0) return;
  if (double(from) / 1e6 >= ShowLength) {
    std::fprintf(stderr, "CORVID_HOST: from=%s is past the show's end (%s), the show plays from its start\n",
                 ShownTime(double(from) / 1e6).c_str(), ShownTime(ShowLength, true).c_str());
    return;
  }
  ReplayTo(from, 0);
}

[[noreturn]] void RunTimeline() {
  ResetScenes();  // keeps the state the show begins with
  for (;;) {
    PlayScenes();
    if (!restart) EndShow();
    BeginAgain();
  }
}
