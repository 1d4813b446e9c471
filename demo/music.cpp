// demo/music.cpp: every call the show makes to the sound system, in order.
#include "demo/music.h"

#include "demo/show.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"

ModuleHandle Music = nullptr;

// The programmable interval timer's input clock divided by this gives the 70.002 Hz tick.
constexpr uint32_t TickPeriod = 17045;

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
  SoundStopOutput();
  SoundReleaseModule(Music);
}
