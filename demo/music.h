// demo/music.h: the show's calls into the sound system.
#pragma once
#include "platform/sound/sound.h"

extern ModuleHandle Music;
// The programmable interval timer's input clock divided by this gives the 70.002 Hz tick.
constexpr uint32_t TickPeriod = 17045;
// Initialise, setup screen or detection, a dot, load "data\coo2.it", a dot.
void StartMusic();
// After loading: play, the 70 Hz tick, the start position.
void StartPlayback();
// The closing: sound output stops, the module stays loaded.
void StopMusicOutput();
// EndShow: output stops, the module is released.
void StopMusic();
