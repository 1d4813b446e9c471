// platform/sound/sound.h: the tracker-module sound system: devices, module player, position and row, the timer service.
#pragma once
#include <cstdint>

#include "platform/sound/timer.h"

struct LoadedModule;
using ModuleHandle = LoadedModule*;

// Initialises the sound system; the program segment prefix selector is accepted for form.
void SoundInitialise(uint16_t pspSelector);
// The interactive setup screen in the terminal (device, mixing rate, output mode, interpolation).
void SoundSetupScreen();
// Chooses the best device without asking.
void SoundAutodetect();
// Loads an Impulse Tracker module; fromFile selects a file name (not a memory image). A module
// that cannot be loaded gives one line on standard error and a handle that runs a stand-in clock.
ModuleHandle SoundLoadModule(const char* name, bool fromFile);
// Starts playing from position 0, row 0.
void SoundStartPlaying(ModuleHandle module);
// Continues at that order position, row 0, from the player's next tick; ignored when the position
// is not below the length of the order list.
void SoundGotoPosition(uint16_t position);
// Order position and row of the sound being heard now (single relaxed loads).
uint16_t SoundPosition();
uint16_t SoundRow();
// Stops sound output; the module stays loaded.
void SoundStopOutput();
// Releases the module.
void SoundReleaseModule(ModuleHandle module);

// The timer service: TimerAddRoutine and TimerRemoveRoutine (platform/sound/timer.h).

// The frame end: in a capture, advances the mixer and the timer by 1/fps second of virtual time.
void SoundEndOfFrame();
