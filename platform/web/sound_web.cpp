// platform/web/sound_web.cpp: the page's real-time sound output: the mixer fills Web Audio ahead at each frame end, and the audio clock says which sample is heard and when the timer's routines are due.
#include <emscripten.h>

#include <algorithm>

#include "platform/sound/sound_heard.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/timer.h"

// The page's side (platform/web/page.js). SoundDevice::Sdl stands for the platform's own
// output, here Web Audio. PageAudioOpen is true when the page has an audio context; PageAudioHeard is the sample being heard now on the page's clock (the audio
// context's output timestamp and latency, or the page's own time when there is no sound).
EM_JS(int, PageAudioOpen, (int rate), { return Module.corvidAudioOpen(rate); });
EM_JS(void, PageAudioSilent, (int rate), { Module.corvidAudioSilent(rate); });
EM_JS(double, PageAudioHeard, (), { return Module.corvidAudioHeard(); });
EM_JS(void, PageAudioQueue, (const uint8_t* samples, int frames, int channels, int bits, double first), {
  Module.corvidAudioQueue(HEAPU8, samples, frames, channels, bits, first);
});
EM_JS(void, PageAudioCut, (), { Module.corvidAudioCut(); });

namespace {
// The mixer stays this far ahead of the sample being heard: a few of the page's frames.
constexpr uint32_t AheadMs = 120;
constexpr uint32_t ScratchFrames = 8192;
uint8_t scratch[ScratchFrames * 4];

bool audible = false;  // Web Audio plays what is mixed; otherwise the clock of silence runs
bool clockOpen = false;
uint64_t heardBefore = 0;

// The page has no threads: the timer's routines are called at the frame ends.
struct CallerClock {
  CallerClock() { TimerUseCallerClock(); }
} callerClock;

// The page's clock starts with the first device opened and runs on until shutdown.
void OpenClock(const SoundSettings& settings) {
  if (clockOpen) return;
  clockOpen = true;
  audible = settings.Device == SoundDevice::Sdl;  // OutputOpen has checked the audio context
  if (!audible) PageAudioSilent(int(settings.Rate));
}
}  // namespace

void OutputOpen(SoundSettings& settings) {
  if (settings.Device == SoundDevice::Wav) {
    SoundWarn("the page writes no files, the music plays in silence");
    settings.Device = SoundDevice::Silence;
  }
  if (settings.Device == SoundDevice::Sdl && !PageAudioOpen(int(settings.Rate))) {
    SoundWarn("no sound device found, the music plays in silence");
    settings.Device = SoundDevice::Silence;
  }
  OpenClock(settings);
}

void OutputClose() {}

bool OutputDeviceReady() { return true; }
std::vector<std::string> OutputDeviceNames() { return {}; }

void OutputStart(LoadedModule* module, const SoundSettings& settings) {
  OpenClock(settings);
  SoundMixer().Start(module, MixFormatOf(settings));
}

// What is already handed to the page keeps playing unless it is cut: a stop is heard at once.
void OutputStop() {
  if (audible) PageAudioCut();
}

void OutputEndOfFrame() {
  if (!clockOpen) return;
  SongMixer& mixer = SoundMixer();
  const MixFormat& format = mixer.Format();
  // The page's clock runs on from the start; the mixer's samples follow it one for one.
  const uint64_t heard = std::max(heardBefore, uint64_t(std::max(0.0, PageAudioHeard())));
  heardBefore = heard;
  const uint64_t ahead = heard + uint64_t(format.Rate) * AheadMs / 1000;
  if (mixer.Mixed() < heard) {
    // The page was held up (a hidden tab): what should have been heard by now is skipped.
    while (mixer.Mixed() < heard) mixer.Mix(scratch, uint32_t(std::min<uint64_t>(heard - mixer.Mixed(), ScratchFrames)));
  }
  while (mixer.Mixed() < ahead) {
    const uint64_t first = mixer.Mixed();
    const uint32_t n = uint32_t(std::min<uint64_t>(ahead - first, ScratchFrames));
    mixer.Mix(scratch, n);
    if (audible) PageAudioQueue(scratch, int(n), format.Stereo ? 2 : 1, format.SixteenBits ? 16 : 8, double(first));
  }
  mixer.Publish(heard);
  SoundAdvanceClock(heard, format.Rate);
}

void OutputShutdown() {
  if (audible) PageAudioCut();
  audible = false;
  clockOpen = false;
  heardBefore = 0;
}
