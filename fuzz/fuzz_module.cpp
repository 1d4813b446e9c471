// fuzz/fuzz_module.cpp: libFuzzer target: module images through the sound system's load path, then a second of mixing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/sound/audio_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SongMixer mixer;
  static uint8_t buffer[8000 * 4];
  std::string error;
  LoadedModule* module = LoadModuleBytes(std::span<const uint8_t>(data, size), error);
  if (!module->StandIn) {
    MixFormat format;
    format.Rate = 8000;
    mixer.Start(module, format);
    mixer.RequestPosition(uint16_t(size % (module->Orders + 1u)));
    mixer.Mix(buffer, 8000);
    mixer.Publish(mixer.Mixed() / 2);
    mixer.Stop();
  }
  FreeModule(module);
  return 0;
}
