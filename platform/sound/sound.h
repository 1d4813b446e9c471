// platform/sound/sound.h: the tracker-module sound system: devices, module player, position and row, the timer service.
#pragma once
#include <cstdint>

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

// The show replayed unseen and unheard up to a moment: the next start of playing is mixed in
// virtual time at the frame ends, and the samples of it before `micros` µs are neither written
// (a capture) nor played; live, the music runs in virtual time until SoundGoLive, which hands it
// to the output from the sample it stands at, the timer's routines going on in real time from
// their count. A negative `micros`: unheard until SoundGoLive. 0: as always.
void SoundReplayFrom(int64_t micros);
void SoundGoLive();
// Pause: the live music stops at the sample being heard, the timer's routines stand; SoundResume
// goes on from that sample, the ticks from their count. Nothing happens in virtual time.
void SoundPause();
void SoundResume();
bool SoundPaused();
// Whether the music runs in virtual time now: a capture, or the replay before the show is seen.
bool SoundInVirtualTime();
// The moment an order position is first reached when the module plays from its start, in
// seconds by the module's own timing (-1 for a position it never reaches). Before playback
// starts: it uses the player.
double SoundPositionSeconds(ModuleHandle module, uint16_t position);

// The timer service: TimerAddRoutine and TimerRemoveRoutine (platform/sound/timer.h, which follows
// the sound system's clock and is included on its own).

// The frame end: in a capture, advances the mixer and the timer by 1/fps second of virtual time.
void SoundEndOfFrame();
