// demo/music.cpp: every call the show makes to the sound system, in order.
#include "demo/music.h"

#include "demo/show.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"
#include "platform/sound/timer.h"

// Shared by the functions below: StartMusic fills it, StartPlayback plays it and StopMusic
// releases it, in that order.
ModuleHandle Music = nullptr;


void StartMusic() {
  SoundInitialise(ProgramSegmentPrefix());
  if (Command.Setup) SoundSetupScreen();
  else SoundAutodetect();
  WriteOut(".");
  Music = SoundLoadModule("data\\coo2.it", true);
  WriteOut(".");
}

void StartPlayback() {
  SoundStartPlaying(Music);
  TimerAddRoutine(TickHandler, TickPeriod);
  SoundGotoPosition(uint16_t(StartPosition));
}

void StopMusicOutput() { SoundStopOutput(); }

void StopMusic() {
  // Output stops before the module goes; after the closing scene this is a second stop.
  SoundStopOutput();
  SoundReleaseModule(Music);
}
