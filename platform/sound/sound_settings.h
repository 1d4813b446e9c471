// platform/sound/sound_settings.h: the sound system's settings (device, rate, output mode, interpolation), which the setup screen and the outputs take.
#pragma once
#include <cstdint>
#include <string>

enum class SoundDevice { Sdl, Silence, Wav };

struct SoundSettings {
  SoundDevice Device = SoundDevice::Silence;
  std::string SdlName;  // an SDL2 output device; empty: the default one
  std::string WavFile;  // for SoundDevice::Wav
  uint32_t Rate = 44100;
  bool Stereo = true;
  bool SixteenBits = true;
  int Interpolation = 1;  // 0 nearest, 1 linear, 2 spline
};
