// platform/sound/sound_output.h: the real-time sound output behind the sound system, one backend per platform (the desktop's SDL2 device or clock thread, the page's Web Audio).
#pragma once
#include <string>
#include <vector>

#include "platform/sound/audio_mixer.h"
#include "platform/sound/sound_settings.h"

// The sound system's mixer, which the output plays from.
SongMixer& SoundMixer();
// The mixer format of the settings.
MixFormat MixFormatOf(const SoundSettings& settings);
// One line of the sound system on standard error.
void SoundWarn(const std::string& line);

// Opens the device of the settings, paused. One that cannot be opened gives one warning line
// and becomes silence (settings.Device says so).
void OutputOpen(SoundSettings& settings);
// Closes the device and finishes the file it writes.
void OutputClose();
// Whether the platform's own sound device is there, and the names the setup screen offers.
bool OutputDeviceReady();
std::vector<std::string> OutputDeviceNames();
// Starts the module from its beginning on the open device (or on the clock of silence).
void OutputStart(LoadedModule* module, const SoundSettings& settings);
// Goes on with the mixer as it stands (not started again) on the open device, from its next
// sample: the end of a replay in virtual time, or of a pause.
void OutputContinue(const SoundSettings& settings);
// The sample being heard now where the output itself knows it (the page's audio clock); false
// when the sound system works it out from the heard start.
bool OutputHeard(uint64_t& sample);
// Stops whatever mixes; the sound system stops the mixer afterwards.
void OutputStop();
// A pause: stops whatever mixes but keeps the output ready for the music to go on from `heard`
// (the mixer's sample being heard now), so that OutputContinue is heard at once. False where the
// output keeps nothing: then it stops as by OutputStop.
bool OutputPause(uint64_t heard);
// The end of a frame in real time: an output without threads mixes ahead and moves its clock here.
void OutputEndOfFrame();
// Gives the device layer back (at shutdown).
void OutputShutdown();
