// platform/sound/setup_screen.h: the sound setup screen in the terminal, or its line form when standard input is no terminal.
#pragma once
#include <string>
#include <vector>

#include "platform/sound/sound_settings.h"

// Shows the choices (output device among `sdlDevices`, silence and a WAV file; mixing rate;
// mono or stereo; 8 or 16 bits; interpolation) and returns the settings chosen. Enter (or an
// empty line, or the end of the input) accepts; Escape (or the line "escape") keeps `detected`.
// On a terminal the keys are read in raw mode and the terminal is restored before returning;
// otherwise each line is one choice: "device 2", "device silence", "device wav FILE",
// "rate 22050", "mono", "stereo", "bits 8", "interpolation spline", "file FILE".
SoundSettings RunSetupScreen(const SoundSettings& detected, const std::vector<std::string>& sdlDevices, int inputFd);
