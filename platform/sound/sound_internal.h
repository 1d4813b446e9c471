// platform/sound/sound_internal.h: the sound system's settings, its load-from-bytes entry and the hooks its tests use.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/sound_settings.h"


// The settings that detection or the setup screen chose.
const SoundSettings& CurrentSoundSettings();

// Loads a module image (the memory form of SoundLoadModule); failure gives the stand-in clock.
ModuleHandle SoundLoadModuleFromMemory(std::span<const uint8_t> bytes);
// The length of the handle's order list (the stand-in clock's is 256).
uint16_t SoundModuleOrders(ModuleHandle module);
bool SoundModuleIsStandIn(ModuleHandle module);

// Tests: SDL2 is treated as having no output device, so detection falls back to silence.
void SoundForceNoDevice(bool force);
// Tests: SDL2's dummy driver (which plays to nobody, in real time) counts as a device.
void SoundAcceptDummyDriver(bool accept);
// Sample frames mixed so far for the current output. A plain count kept by the mixing thread:
// read it only while nothing mixes (after SoundStopOutput, or in a capture).
uint64_t SoundFramesMixed();
// Stops every thread, finishes the files, closes the device and forgets the settings: the sound
// system is as it was before SoundInitialise. Also run at program exit and by ResetMachine.
void SoundShutdown();
