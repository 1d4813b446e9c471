// platform/web/sound_web.cpp: the page's real-time sound output: the mixer fills Web Audio ahead at each frame end, and the audio clock says which sample is heard and when the timer's routines are due.
#include <emscripten.h>

#include <algorithm>

#include "platform/sound/heard_schedule.h"
#include "platform/sound/sound_heard.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/timer.h"

// The page's side (platform/web/page.js). SoundDevice::Sdl stands for the platform's own
// output, here Web Audio. PageAudioOpen is true when the page has an audio context;
// PageAudioRead fills the seven values of an OutputReading from it (or only the time, without
// one); PageAudioQueue plays a buffer from its frame `skip` at the context time `when` (none of
// it when all of it comes too late).
EM_JS(int, PageAudioOpen, (int rate), { return Module.corvidAudioOpen(rate); });
EM_JS(void, PageAudioRead, (double* out), { Module.corvidAudioRead(HEAPF64.subarray(out >> 3, (out >> 3) + 7)); });
EM_JS(void, PageAudioQueue, (const uint8_t* samples, int frames, int channels, int bits, double when, int skip), {
  Module.corvidAudioQueue(HEAPU8, samples, frames, channels, bits, when, skip);
});
EM_JS(void, PageAudioCut, (), { Module.corvidAudioCut(); });
// What the clock did, for the page's tests: the heard second, how far ahead the mixer is, the
// longest recent wait between frame ends, the clock's source, how far into the music the first
// frame end that hears it lands (-1 before), and the largest step of the heard clock beyond the
// page's own time between two frame ends.
EM_JS(void, PageAudioState, (double heard, double aheadMs, double waitMs, int source, double startMs, double leapMs), {
  Module.corvidAudioState(heard, aheadMs, waitMs, source, startMs, leapMs);
});

namespace {
constexpr uint32_t ScratchFrames = 8192;
uint8_t scratch[ScratchFrames * 4];

bool audible = false;  // Web Audio plays what is mixed; otherwise the clock of silence runs
bool clockOpen = false;
HeardSchedule schedule;
// The mixer's count where the music playing now begins, and how far into it the first frame end
// that hears it landed (in ms, -1 before).
uint64_t musicFirst = 0;
bool musicHeard = true;
double musicStartMs = -1;
uint64_t heardBefore = 0;
double hostBefore = -1, leapMs = 0;

OutputReading Read() {
  double v[7] = {};
  PageAudioRead(v);
  OutputReading r;
  r.HostMs = v[0];
  r.ClockTime = v[1];
  r.HasStamps = v[2] != 0;
  r.StampClock = v[3];
  r.StampHostMs = v[4];
  r.LatencySeconds = v[5];
  r.OpenedHostMs = v[6];
  return r;
}

// The page has no threads: the timer's routines are called at the frame ends.
struct CallerClock {
  CallerClock() { TimerUseCallerClock(); }
} callerClock;

// The page's clock starts with the first device opened and runs on until shutdown.
void OpenClock(const SoundSettings& settings) {
  if (clockOpen) return;
  clockOpen = true;
  audible = settings.Device == SoundDevice::Sdl;  // OutputOpen has checked the audio context
  schedule.Open(settings.Rate, SoundMixer().Mixed(), Read(), !audible);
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
  SongMixer& mixer = SoundMixer();
  // The music begins a look-ahead after the sample heard now, so that none of it comes late: the
  // show's start-up may have waited long since the last frame end, and the silence owed for that
  // time is skipped. The timer's routines added with it count from its first sample.
  const uint64_t heard = uint64_t(std::max(0.0, schedule.Heard(Read())));
  const uint64_t from = heard + schedule.AheadFrames();
  while (mixer.Mixed() < from) mixer.Mix(scratch, uint32_t(std::min<uint64_t>(from - mixer.Mixed(), ScratchFrames)));
  mixer.Start(module, MixFormatOf(settings));
  musicFirst = mixer.Mixed();
  musicHeard = false;
  SoundAdvanceClock(musicFirst, mixer.Format().Rate);
}

// The mixer goes on from its next sample, a look-ahead after now; the timer's routines follow
// the samples as they did.
void OutputContinue(const SoundSettings& settings) {
  OpenClock(settings);
  schedule.Reanchor(SoundMixer().Mixed(), Read());
}

bool OutputHeard(uint64_t& sample) {
  if (!clockOpen) return false;
  sample = uint64_t(std::max(0.0, schedule.Heard(Read())));
  return true;
}

// What is already handed to the page keeps playing unless it is cut: a stop is heard at once.
bool OutputPause(uint64_t) { return false; }

void OutputStop() {
  if (audible) PageAudioCut();
}

void OutputEndOfFrame() {
  if (!clockOpen) return;
  SongMixer& mixer = SoundMixer();
  const MixFormat& format = mixer.Format();
  const OutputReading reading = Read();
  schedule.FrameEnd(reading.HostMs);
  // The page's clock runs on from the start; the mixer's samples follow it one for one.
  const uint64_t heard = uint64_t(std::max(0.0, schedule.Heard(reading)));
  if (audible && schedule.Silent()) {
    // The audio context plays to nobody: the music goes on in silence.
    PageAudioCut();
    audible = false;
  }
  if (mixer.Mixed() < heard) {
    // The page was held up: what should have been heard by now is skipped.
    while (mixer.Mixed() < heard) mixer.Mix(scratch, uint32_t(std::min<uint64_t>(heard - mixer.Mixed(), ScratchFrames)));
  }
  const uint64_t ahead = heard + schedule.AheadFrames();
  while (mixer.Mixed() < ahead) {
    const uint64_t first = mixer.Mixed();
    const uint32_t n = uint32_t(std::min<uint64_t>(ahead - first, ScratchFrames));
    mixer.Mix(scratch, n);
    if (!audible) continue;
    const HeardSchedule::Placement at = schedule.Place(first, n, reading.ClockTime);
    PageAudioQueue(scratch, int(n), format.Stereo ? 2 : 1, format.SixteenBits ? 16 : 8, at.When, int(at.Skip));
  }
  if (!musicHeard && heard >= musicFirst) {
    musicHeard = true;
    musicStartMs = double(heard - musicFirst) * 1000 / format.Rate;
  }
  if (hostBefore >= 0) {
    leapMs = std::max(leapMs, double(heard - heardBefore) * 1000 / format.Rate - (reading.HostMs - hostBefore));
  }
  heardBefore = heard;
  hostBefore = reading.HostMs;
  PageAudioState(double(heard) / format.Rate, double(mixer.Mixed() - heard) * 1000 / format.Rate,
                 schedule.LongestWaitMs(), int(schedule.Kind()), musicStartMs, leapMs);
  // What the show reads is taken for the moment its picture is seen; the timer keeps to the
  // music's first sample until that is heard.
  const uint64_t seen = std::min(heard + uint64_t(SoundPictureDelayFrames(format.Rate)), mixer.Mixed());
  mixer.Publish(seen);
  SoundAdvanceClock(std::max(seen, musicHeard ? 0 : musicFirst), format.Rate);
}

void OutputShutdown() {
  if (audible) PageAudioCut();
  audible = false;
  clockOpen = false;
  musicHeard = true;
  musicStartMs = -1;
  heardBefore = 0;
  hostBefore = -1;
  leapMs = 0;
}
