// platform/sound/sound.cpp: the sound system: device choice, the module player on the platform's real-time output, or the capture in virtual time.
#include "platform/sound/sound.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/sound/audio_mixer.h"
#include "platform/pc/files.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"
#include "platform/sound/setup_screen.h"
#include "platform/sound/sound_capture.h"
#include "platform/sound/sound_heard.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_output.h"

namespace {
// Frames mixed in one piece by the capture.
constexpr uint32_t ScratchFrames = 4096;

SoundSettings settings;
SongMixer mixer;
LoadedModule* playing = nullptr;  // the module started last, until it is released
uint8_t scratch[ScratchFrames * 4];

// The moment the first sample of the current playing is heard, in nanoseconds of HeardClock;
// 0 until an output has said.
std::atomic<int64_t> heardStartNs{0};
// Reports made, counted by every output thread that reports.
std::atomic<uint32_t> heardReports{0};
// SoundSetPictureDelay's delay, set by the monitor's thread, read by the output's.
std::atomic<int64_t> pictureDelayNs{0};
// Music plays in real time (from its start to its stop), and which start of playing that is;
// written by the thread that starts and stops the music, read by the timer's.
std::atomic<bool> playingLive{false};
std::atomic<uint32_t> playingNumber{0};
// A go-to-position before the first sample is heard, or just after it (the show's start position,
// given right after the start of playing): the playing is heard from where the jump took effect,
// and the heard start is that moment; the frames mixed ahead before it are heard before.
std::atomic<bool> startsAtJump{false};
constexpr int64_t StartPositionWindowNs = 100000000;

// The mixer's count at the sample that the start of playing heard last (or the jump it began
// at): the heard start is the moment it is heard.
std::atomic<uint64_t> reportedFirst{0};

ClockFollower clockFollower;

// The capture's mixing format (its file: platform/sound/sound_capture.cpp).
MixFormat captureFormat;

// Virtual time: a capture, or the replay of the show up to the moment it is to be seen from.
uint64_t virtualFrames = 0;     // frames of virtual time ended
uint64_t virtualFirstFrame = 0; // virtualFrames when the capture file was opened or the replay began
uint64_t virtualMixed = 0;      // sample frames mixed in virtual time since then
// The replay: the next start of playing is mixed in virtual time (live, until SoundGoLive) and
// the samples of that playing before `hiddenSamples` are neither written nor heard.
int64_t replayMicros = 0;       // asked for the next start of playing; ReplayUntilLive: until SoundGoLive
bool replaying = false;         // live music in virtual time until SoundGoLive
uint64_t hiddenSamples = 0;
uint64_t playingStart = 0;      // virtualMixed at the start of the playing
bool paused = false;            // the live music stands (SoundPause)
constexpr int64_t ReplayUntilLive = -1;

bool Capturing() { return !Host().CaptureDir.empty(); }
bool InVirtualTime() { return Capturing() || replaying; }

// Stops whatever mixes; the position and row keep their last values.
void StopMixing() {
  playingLive.store(false, std::memory_order_relaxed);
  OutputStop();
  mixer.Stop();
}

// Opens the chosen device, paused; the capture writes its own file at the frame ends instead.
void OpenOutput() {
  if (!Capturing()) OutputOpen(settings);
}

// The capture's file, once for its folder; virtual time counts from here.
void OpenCapture() {
  const std::string& dir = Host().CaptureDir;
  if (CaptureSoundOpened(dir)) return;  // opened (or tried) already
  captureFormat = MixFormatOf(settings);
  virtualFirstFrame = virtualFrames;
  virtualMixed = playingStart = 0;
  if (!mixer.Playing()) mixer.Start(nullptr, captureFormat);
  const std::string failed = CaptureSoundOpen(dir, captureFormat);
  if (!failed.empty()) SoundWarn("cannot create " + failed + ", so the capture has no sound");
}
}  // namespace

void SoundInitialise(uint16_t) {
  EnsureMachine();  // a later first reset would otherwise undo what follows
}

namespace {
SoundSettings Detect() {
  SoundSettings s;
  switch (Host().Audio) {
    case AudioKind::None:
      s.Device = SoundDevice::Silence;
      break;
    case AudioKind::Wav:
      s.Device = SoundDevice::Wav;
      s.WavFile = Host().AudioFile;
      break;
    case AudioKind::Auto:
    case AudioKind::Sdl:
      s.Device = Capturing() ? SoundDevice::Silence : SoundDevice::Sdl;
      break;
  }
  return s;
}
}  // namespace

void SoundAutodetect() {
  StopMixing();
  OutputClose();
  settings = Detect();
  OpenOutput();
}

void SoundSetupScreen() {
  StopMixing();
  OutputClose();
  SoundSettings detected = Detect();
  std::vector<std::string> devices = Capturing() ? std::vector<std::string>{} : OutputDeviceNames();
  if (detected.Device == SoundDevice::Sdl && !OutputDeviceReady()) {
    SoundWarn("no sound device found, the music plays in silence");
    detected.Device = SoundDevice::Silence;
  }
  settings = RunSetupScreen(detected, devices, 0);
  OpenOutput();
}

const SoundSettings& CurrentSoundSettings() { return settings; }

ModuleHandle SoundLoadModuleFromMemory(std::span<const uint8_t> bytes) {
  std::string error;
  LoadedModule* module = LoadModuleBytes(bytes, error);
  if (module->StandIn) SoundWarn("cannot load the module (" + error + "), a stand-in clock keeps the time");
  return module;
}

ModuleHandle SoundLoadModule(const char* name, bool fromFile) {
  std::string shown = name ? name : "";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!fromFile || !name) {
    error = "not a file";
  } else if (std::FILE* f = OpenDosFile(name, "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    if (std::ferror(f)) error = "read error";
    std::fclose(f);
  } else {
    error = "the file cannot be read";
  }
  LoadedModule* module = error.empty() ? LoadModuleBytes(bytes, error) : NewStandInModule();
  if (module->StandIn) SoundWarn("cannot load " + shown + " (" + error + "), a stand-in clock keeps the time");
  return module;
}

uint16_t SoundModuleOrders(ModuleHandle module) { return module ? module->Orders : 0; }
bool SoundModuleIsStandIn(ModuleHandle module) { return module && module->StandIn; }

namespace {
// Music on the output in real time: the module from its start, or without one the mixer going on
// from the sample it stands at (the end of a replay, the end of a pause).
void PlayLive(LoadedModule* module) {
  heardStartNs.store(0, std::memory_order_relaxed);
  startsAtJump.store(false, std::memory_order_relaxed);
  playingNumber.fetch_add(1, std::memory_order_relaxed);
  if (module) OutputStart(module, settings);
  else OutputContinue(settings);
  playingLive.store(true, std::memory_order_relaxed);
}

uint64_t SamplesIn(int64_t micros, uint32_t rate) {
  return uint64_t(micros / 1000000) * rate + uint64_t(micros % 1000000) * rate / 1000000;
}
}  // namespace

void SoundReplayFrom(int64_t micros) { replayMicros = micros; }

void SoundStartPlaying(ModuleHandle module) {
  if (!module) return;
  StopMixing();
  paused = false;
  playing = module;
  const int64_t replay = replayMicros;
  replayMicros = 0;
  const MixFormat format = MixFormatOf(settings);
  hiddenSamples = replay == ReplayUntilLive ? UINT64_MAX : replay > 0 ? SamplesIn(replay, format.Rate) : 0;
  replaying = !Capturing() && replay != 0;
  if (Capturing()) {
    OpenCapture();
    playingStart = virtualMixed;
    mixer.Start(module, captureFormat);
    return;
  }
  if (replaying) {
    virtualFirstFrame = virtualFrames;
    virtualMixed = playingStart = 0;
    mixer.Start(module, format);
    // The timer counts in these frames from here on (the page's counted samples until now).
    SoundAdvanceClock(virtualFrames, Host().Fps ? Host().Fps : 60);
    return;
  }
  PlayLive(module);
}

void SoundGoLive() {
  if (Capturing()) {
    // What the capture writes begins here when the replay was to last until now.
    if (hiddenSamples == UINT64_MAX) hiddenSamples = virtualMixed - playingStart;
    return;
  }
  if (!replaying || !playing) return;
  replaying = false;
  PlayLive(nullptr);
  if (clockFollower.GoLive) clockFollower.GoLive(mixer.Mixed(), mixer.Format().Rate);
}

bool SoundInVirtualTime() { return InVirtualTime(); }

void SoundPause() {
  if (paused || !playingLive.load(std::memory_order_relaxed)) return;
  paused = true;
  const HeardClock::time_point now = HeardClock::now();
  if (clockFollower.Hold) clockFollower.Hold(now);
  const int64_t start = heardStartNs.load(std::memory_order_relaxed);
  const uint64_t first = reportedFirst.load(std::memory_order_relaxed);
  playingLive.store(false, std::memory_order_relaxed);
  uint64_t heard = 0;
  if (!OutputHeard(heard)) {
    heard = first;
    const int64_t since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() - start;
    if (start != 0 && since > 0) heard = first + uint64_t(since) * mixer.Format().Rate / 1000000000;
  }
  heard = std::min(heard, mixer.Mixed());
  if (!OutputPause(heard)) OutputStop();  // nothing mixes from here on
  // The music goes on from the sample heard at the pause: what was mixed ahead of it comes again.
  mixer.Rewind(heard);
}

void SoundResume() {
  if (!paused) return;
  paused = false;
  PlayLive(nullptr);
  if (clockFollower.GoLive) clockFollower.GoLive(mixer.Mixed(), mixer.Format().Rate);
}

bool SoundPaused() { return paused; }

double SoundPositionSeconds(ModuleHandle module, uint16_t position) {
  if (module && module == playing && mixer.Playing()) return -1;  // its player is in use
  return PositionSeconds(module, position);
}

void SoundReportHeardStart(HeardClock::time_point now, int64_t heard, uint64_t first, uint32_t rate,
                           HeardClock::duration tolerance) {
  if (rate == 0) return;
  const uint64_t jumped = mixer.JumpedAt();
  if (startsAtJump.load(std::memory_order_relaxed) && jumped != UINT64_MAX && jumped > first) first = jumped;
  const int64_t ahead = (int64_t(first) - heard) * 1000000000 / int64_t(rate);
  int64_t when = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() + ahead;
  if (when == 0) when = 1;
  reportedFirst.store(first, std::memory_order_relaxed);
  const int64_t within = std::chrono::duration_cast<std::chrono::nanoseconds>(tolerance).count();
  // Reports may cross, a first one and a refined one from two threads at once:
  // the compare-exchange loop looks again at what the other wrote, so the refined moment is kept.
  int64_t known = heardStartNs.load(std::memory_order_relaxed);
  do {
    if (known != 0 && std::llabs(when - known) <= within) break;
  } while (!heardStartNs.compare_exchange_weak(known, when, std::memory_order_relaxed));
  heardReports.fetch_add(1, std::memory_order_relaxed);
}

uint32_t SoundHeardReports() { return heardReports.load(std::memory_order_relaxed); }

bool SoundPlaysLive(uint32_t& playing) {
  playing = playingNumber.load(std::memory_order_relaxed);
  return playingLive.load(std::memory_order_relaxed);
}

bool SoundHeardStart(HeardClock::time_point& when) {
  const int64_t ns = heardStartNs.load(std::memory_order_relaxed);
  if (ns == 0) return false;
  when = HeardClock::time_point(std::chrono::nanoseconds(ns));
  return true;
}

HeardClock::duration SoundPictureDelay() {
  return std::chrono::nanoseconds(pictureDelayNs.load(std::memory_order_relaxed));
}

void SoundSetPictureDelay(std::chrono::nanoseconds delay) {
  pictureDelayNs.store(std::max<int64_t>(0, delay.count()), std::memory_order_relaxed);
}

int64_t SoundPictureDelayFrames(uint32_t rate) {
  return pictureDelayNs.load(std::memory_order_relaxed) * int64_t(rate) / 1000000000;
}

void SoundGotoPosition(uint16_t position) {
  if (!playing || position >= playing->Orders) return;
  if (playingLive.load(std::memory_order_relaxed)) {
    const int64_t heard = heardStartNs.load(std::memory_order_relaxed);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(HeardClock::now().time_since_epoch()).count();
    if (heard == 0 || heard > now - StartPositionWindowNs) startsAtJump.store(true, std::memory_order_relaxed);
  }
  mixer.RequestPosition(position);
}

uint16_t SoundPosition() { return mixer.Position.load(std::memory_order_relaxed); }
uint16_t SoundRow() { return mixer.Row.load(std::memory_order_relaxed); }

void SoundStopOutput() { StopMixing(); }

void SoundReleaseModule(ModuleHandle module) {
  if (!module) return;
  if (module == playing) {
    StopMixing();
    playing = nullptr;
  }
  FreeModule(module);
}

void SoundFollowClock(ClockFollower follower) { clockFollower = follower; }

void SoundAdvanceClock(uint64_t frame, uint32_t fps) {
  if (clockFollower.AdvanceTo) clockFollower.AdvanceTo(frame, fps);
}

void SoundEndOfFrame() {
  if (!InVirtualTime()) {
    OutputEndOfFrame();
    return;
  }
  const bool capturing = Capturing();
  if (capturing) OpenCapture();
  ++virtualFrames;
  const uint32_t fps = Host().Fps ? Host().Fps : 60;
  const MixFormat& format = mixer.Format();
  // Whole frames of virtual time give exactly frames × rate / fps samples in total.
  const uint64_t target = (virtualFrames - virtualFirstFrame) * format.Rate / fps;
  const uint32_t frameBytes = format.FrameBytes();
  while (virtualMixed < target) {
    uint32_t n = uint32_t(std::min<uint64_t>(target - virtualMixed, ScratchFrames));
    mixer.Mix(scratch, n);
    // Of the playing, the capture writes what is not replayed unheard.
    const uint64_t at = virtualMixed - playingStart;
    const uint64_t skip = hiddenSamples > at ? std::min<uint64_t>(hiddenSamples - at, n) : 0;
    if (capturing && skip < n) CaptureSoundWrite(scratch + skip * frameBytes, size_t(n - skip) * frameBytes);
    virtualMixed += n;
  }
  mixer.Publish(mixer.Mixed());
  SoundAdvanceClock(virtualFrames, fps);
}

uint64_t SoundFramesMixed() { return mixer.Mixed(); }

namespace {
// Stops what mixes, closes the device and finishes the files.
void StopEverything() {
  StopMixing();
  OutputClose();
  OutputShutdown();
  SoundFinishCapture();
}
}  // namespace

SongMixer& SoundMixer() { return mixer; }

MixFormat MixFormatOf(const SoundSettings& s) {
  MixFormat f;
  f.Rate = s.Rate;
  f.Stereo = s.Stereo;
  f.SixteenBits = s.SixteenBits;
  f.Interpolation = s.Interpolation;
  return f;
}

void SoundWarn(const std::string& line) { WriteNote("[Sound]: " + line); }

void SoundShutdown() {
  if (clockFollower.Shutdown) clockFollower.Shutdown();
  StopEverything();
  CaptureSoundForget();
  virtualFrames = virtualFirstFrame = virtualMixed = playingStart = hiddenSamples = 0;
  replayMicros = 0;
  replaying = paused = false;
  playing = nullptr;
  mixer.Reset();
  settings = SoundSettings{};
}
