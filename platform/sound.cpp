// platform/sound.cpp: the sound system: device choice, the module player on SDL2 audio, a silent or WAV clock, or the capture in virtual time.
#include "platform/sound.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_wav.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/output.h"
#include "platform/pc.h"
#include "platform/setup_screen.h"
#include "platform/sound_capture.h"
#include "platform/sound_internal.h"
#include "platform/sound_output.h"
#include "platform/timer.h"

namespace {
// Frames mixed in one piece by the clock thread and the capture.
constexpr uint32_t ScratchFrames = 4096;
// The clock thread mixes this far ahead of the moment being heard and wakes this often.
constexpr uint32_t ClockAheadMs = 20;
constexpr auto ClockStep = std::chrono::milliseconds(5);

SoundSettings settings;
bool exitRegistered = false;
bool forceNoDevice = false;
bool acceptDummy = false;
SongMixer mixer;
LoadedModule* playing = nullptr;  // the module started last, until it is released
uint8_t scratch[ScratchFrames * 4];

// The output that reports its whole latency, when one is open.
const HeardOutput* heardOutput = nullptr;
// The moment the first sample of the current playing is heard, in nanoseconds of HeardClock;
// 0 until an output has said.
std::atomic<int64_t> heardStartNs{0};
// A report of the heard start that differs by less than this keeps the one known (the reports of
// a stream jitter by a fraction of a millisecond; a sink that settles moves it by tens).
constexpr int64_t HeardStartToleranceNs = 3000000;
// SoundSetPictureDelay's delay, set by the monitor's thread, read by the output's.
std::atomic<int64_t> pictureDelayNs{0};
// Music plays in real time (from its start to its stop), and which start of playing that is;
// written by the thread that starts and stops the music, read by the timer's.
std::atomic<bool> playingLive{false};
std::atomic<uint32_t> playingNumber{0};

// SDL2 output.
bool sdlAudioStarted = false;
SDL_AudioDeviceID sdlDevice = 0;
std::atomic<uint32_t> sdlLatency{0};  // frames between the mixer and the speaker

// The real-time clock of silence and the WAV file.
std::thread clockThread;
std::mutex clockLock;
std::condition_variable clockWake;
bool clockStop = false;
WavWriter realTimeWav;

// The capture.
std::string captureDir;  // the folder of the capture file, once it has been opened or tried
WavWriter captureWav;
bool captureFinished = false;
MixFormat captureFormat;
uint64_t captureFrames = 0;     // frames of virtual time ended
uint64_t captureFirstFrame = 0; // captureFrames when the file was opened
uint64_t captureWritten = 0;    // sample frames written

bool Capturing() { return !Host().CaptureDir.empty(); }

MixFormat FormatOf(const SoundSettings& s) {
  MixFormat f;
  f.Rate = s.Rate;
  f.Stereo = s.Stereo;
  f.SixteenBits = s.SixteenBits;
  f.Interpolation = s.Interpolation;
  return f;
}

void Warn(const std::string& line) { std::fprintf(stderr, "[Sound]: %s\n", line.c_str()); }

// The audio back ends below SDL2 write their own complaints to standard error when there is no
// card; while SDL2 looks for a device, standard error is parked on the null device so that the
// one line of ours is all the user sees.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

// SDL2 counts as a sound device only when it runs a real driver: its dummy and disk drivers
// play to nobody.
bool SdlAudioReady() {
  if (forceNoDevice) return false;
  if (!sdlAudioStarted) {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    sdlAudioStarted = true;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver) return false;
  std::string name(driver);
  return (name != "dummy" || acceptDummy) && name != "disk";
}

std::vector<std::string> SdlDeviceNames() {
  std::vector<std::string> names;
  if (!SdlAudioReady()) return names;
  QuietStandardError quiet;
  int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (name) names.emplace_back(name);
  }
  return names;
}

uint64_t sdlFirst = 0;  // the mixer's count when the device was started

void SdlCallback(void*, Uint8* stream, int length) {
  uint32_t frames = uint32_t(length) / mixer.Format().FrameBytes();
  const uint32_t latency = sdlLatency.load(std::memory_order_relaxed);
  const int64_t heard = int64_t(mixer.Mixed()) - int64_t(latency);
  const int64_t seen = std::min<int64_t>(latency, SoundPictureDelayFrames(mixer.Format().Rate));
  mixer.MixForDevice(stream, frames, latency - uint32_t(seen));
  SoundReportHeardStart(HeardClock::now(), heard, sdlFirst, mixer.Format().Rate, false);
}

void CloseSdl() {
  if (sdlDevice) SDL_CloseAudioDevice(sdlDevice);
  sdlDevice = 0;
}

bool OpenSdl(const SoundSettings& s) {
  CloseSdl();
  if (!SdlAudioReady()) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = int(s.Rate);
  want.format = s.SixteenBits ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = s.Stereo ? 2 : 1;
  want.samples = 1024;
  want.callback = SdlCallback;
  // The mixer's format is set before the device can call back.
  mixer.Start(nullptr, FormatOf(s));
  QuietStandardError quiet;
  sdlDevice = SDL_OpenAudioDevice(s.SdlName.empty() ? nullptr : s.SdlName.c_str(), 0, &want, &have, 0);
  if (!sdlDevice) return false;
  sdlLatency.store(have.samples, std::memory_order_relaxed);
  return true;
}

// The default output goes to the sound server when one answers, whose stream reports the
// latency that SDL2 cannot see; otherwise (plain ALSA, or audio=sdl) to SDL2.
bool OpenDesktop(const SoundSettings& s) {
  if (s.SdlName.empty() && Host().Audio == AudioKind::Auto && !forceNoDevice) {
    mixer.Start(nullptr, FormatOf(s));
    if (PulseOutput.Open(s, mixer)) {
      heardOutput = &PulseOutput;
      return true;
    }
  }
  return OpenSdl(s);
}

// Opens the chosen device, paused; a device that cannot be opened becomes silence.
void OpenOutput() {
  if (Capturing()) return;  // the capture writes its own file at the frame ends
  if (settings.Device == SoundDevice::Sdl && !OpenDesktop(settings)) {
    Warn("no sound device found, the music plays in silence");
    settings.Device = SoundDevice::Silence;
  }
  if (settings.Device == SoundDevice::Wav) {
    const MixFormat f = FormatOf(settings);
    if (!realTimeWav.Open(settings.WavFile, f.Rate, f.Stereo ? 2 : 1, f.SixteenBits ? 16 : 8)) {
      Warn("cannot create " + settings.WavFile + ".part, the music plays in silence");
      settings.Device = SoundDevice::Silence;
    }
  }
}

void CloseOutput() {
  if (heardOutput) heardOutput->Close();
  heardOutput = nullptr;
  CloseSdl();
  realTimeWav.Finish();
}

// The silent device and the WAV file: the moment being heard is the real time since the start.
void ClockRun(uint32_t rate, uint32_t frameBytes, bool toFile) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const uint64_t first = mixer.Mixed();
  const uint64_t ahead = uint64_t(rate) * ClockAheadMs / 1000;
  SoundReportHeardStart(start, int64_t(first), first, rate, false);
  Clock::time_point next = start;
  std::unique_lock guard(clockLock);
  while (!clockStop) {
    guard.unlock();
    uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    uint64_t heard = first + ns / 1000000000ull * rate + ns % 1000000000ull * rate / 1000000000ull;
    while (mixer.Mixed() < heard + ahead) {
      uint32_t n = uint32_t(std::min<uint64_t>(heard + ahead - mixer.Mixed(), ScratchFrames));
      mixer.Mix(scratch, n);
      if (toFile) realTimeWav.Write(scratch, size_t(n) * frameBytes);
    }
    mixer.Publish(std::min(heard + uint64_t(SoundPictureDelayFrames(rate)), mixer.Mixed()));
    guard.lock();
    next += ClockStep;
    clockWake.wait_until(guard, next, [] { return clockStop; });
  }
}

void StopClock() {
  if (!clockThread.joinable()) return;
  {
    std::lock_guard guard(clockLock);
    clockStop = true;
  }
  clockWake.notify_all();
  clockThread.join();
  clockStop = false;
}

// Stops whatever mixes; the position and row keep their last values.
void StopMixing() {
  playingLive.store(false, std::memory_order_relaxed);
  if (heardOutput) heardOutput->Stop();
  if (sdlDevice) {
    SDL_PauseAudioDevice(sdlDevice, 1);
    SDL_LockAudioDevice(sdlDevice);
    mixer.Stop();
    SDL_UnlockAudioDevice(sdlDevice);
  }
  StopClock();
  mixer.Stop();
}

// At the program's end the threads stop and the files get their sizes.
void RegisterExit() {
  if (exitRegistered) return;
  AtProgramExit(SoundShutdown);
  exitRegistered = true;
}

void OpenCapture() {
  RegisterExit();
  const std::string& dir = Host().CaptureDir;
  if (dir == captureDir) return;  // opened (or tried) already
  captureWav.Finish();
  captureDir = dir;
  captureFinished = false;
  captureFormat = FormatOf(settings);
  captureFirstFrame = captureFrames;
  captureWritten = 0;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string path = dir + "/audio.wav";
  if (!mixer.Playing()) mixer.Start(nullptr, captureFormat);
  if (!captureWav.Open(path, captureFormat.Rate, captureFormat.Stereo ? 2 : 1, captureFormat.SixteenBits ? 16 : 8)) {
    Warn("cannot create " + path + ".part, the capture has no sound");
  }
}
}  // namespace

void RegisterSoundDevices() { AddResetHook(SoundShutdown); }

void SoundInitialise(uint16_t) {
  EnsureMachine();  // a later first reset would otherwise undo what follows
  RegisterExit();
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
  CloseOutput();
  settings = Detect();
  OpenOutput();
}

void SoundSetupScreen() {
  StopMixing();
  CloseOutput();
  SoundSettings detected = Detect();
  std::vector<std::string> devices = Capturing() ? std::vector<std::string>{} : SdlDeviceNames();
  if (detected.Device == SoundDevice::Sdl && !SdlAudioReady()) {
    Warn("no sound device found, the music plays in silence");
    detected.Device = SoundDevice::Silence;
  }
  settings = RunSetupScreen(detected, devices, 0);
  OpenOutput();
}

const SoundSettings& CurrentSoundSettings() { return settings; }

ModuleHandle SoundLoadModuleFromMemory(std::span<const uint8_t> bytes) {
  std::string error;
  LoadedModule* module = LoadModuleBytes(bytes, error);
  if (module->StandIn) Warn("cannot load the module (" + error + "), a stand-in clock keeps the time");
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
    error = "file not found";
  }
  LoadedModule* module = error.empty() ? LoadModuleBytes(bytes, error) : NewStandInModule();
  if (module->StandIn) Warn("cannot load " + shown + " (" + error + "), a stand-in clock keeps the time");
  return module;
}

uint16_t SoundModuleOrders(ModuleHandle module) { return module ? module->Orders : 0; }
bool SoundModuleIsStandIn(ModuleHandle module) { return module && module->StandIn; }

void SoundStartPlaying(ModuleHandle module) {
  if (!module) return;
  StopMixing();
  playing = module;
  if (Capturing()) {
    OpenCapture();
    mixer.Start(module, captureFormat);
    return;
  }
  const MixFormat format = FormatOf(settings);
  heardStartNs.store(0, std::memory_order_relaxed);
  playingNumber.fetch_add(1, std::memory_order_relaxed);
  if (heardOutput) {
    mixer.Start(module, format);
    heardOutput->Start();
  } else if (sdlDevice) {
    SDL_LockAudioDevice(sdlDevice);
    mixer.Start(module, format);
    sdlFirst = mixer.Mixed();
    SDL_UnlockAudioDevice(sdlDevice);
    SDL_PauseAudioDevice(sdlDevice, 0);
  } else {
    mixer.Start(module, format);
    bool toFile = settings.Device == SoundDevice::Wav && realTimeWav.IsOpen();
    clockThread = std::thread(ClockRun, format.Rate, format.FrameBytes(), toFile);
  }
  playingLive.store(true, std::memory_order_relaxed);
}

void SoundReportHeardStart(HeardClock::time_point now, int64_t heard, uint64_t first, uint32_t rate, bool refine) {
  if (rate == 0) return;
  const int64_t ahead = (int64_t(first) - heard) * 1000000000 / int64_t(rate);
  int64_t when = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() + ahead;
  if (when == 0) when = 1;
  int64_t known = heardStartNs.load(std::memory_order_relaxed);
  if (known != 0 && (!refine || std::llabs(when - known) <= HeardStartToleranceNs)) return;
  heardStartNs.compare_exchange_strong(known, when, std::memory_order_relaxed);
}

bool SoundPlaysLive(uint32_t& playing) {
  playing = playingNumber.load(std::memory_order_relaxed);
  return playingLive.load(std::memory_order_relaxed);
}

bool SoundHeardStart(HeardClock::time_point& when) {
  const int64_t ns = heardStartNs.load(std::memory_order_relaxed);
  if (ns == 0) return false;
  when = HeardClock::time_point(std::chrono::nanoseconds(ns - pictureDelayNs.load(std::memory_order_relaxed)));
  return true;
}

void SoundSetPictureDelay(std::chrono::nanoseconds delay) {
  pictureDelayNs.store(std::max<int64_t>(0, delay.count()), std::memory_order_relaxed);
}

int64_t SoundPictureDelayFrames(uint32_t rate) {
  return pictureDelayNs.load(std::memory_order_relaxed) * int64_t(rate) / 1000000000;
}

void SoundGotoPosition(uint16_t position) {
  if (!playing || position >= playing->Orders) return;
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

void SoundEndOfFrame() {
  if (!Capturing()) return;
  OpenCapture();
  ++captureFrames;
  const uint32_t fps = Host().Fps ? Host().Fps : 60;
  // Whole frames of virtual time give exactly frames × rate / fps samples in total.
  const uint64_t target = (captureFrames - captureFirstFrame) * captureFormat.Rate / fps;
  const uint32_t frameBytes = captureFormat.FrameBytes();
  while (captureWritten < target) {
    uint32_t n = uint32_t(std::min<uint64_t>(target - captureWritten, ScratchFrames));
    mixer.Mix(scratch, n);
    if (!captureFinished) captureWav.Write(scratch, size_t(n) * frameBytes);
    captureWritten += n;
  }
  mixer.Publish(mixer.Mixed());
  TimerAdvanceToFrame(captureFrames, fps);
}

void SoundFinishCapture() {
  captureWav.Finish();
  if (!captureDir.empty()) captureFinished = true;
}

void SoundForceNoDevice(bool force) { forceNoDevice = force; }
void SoundAcceptDummyDriver(bool accept) { acceptDummy = accept; }
uint64_t SoundFramesMixed() { return mixer.Mixed(); }

namespace {
// Stops what mixes, closes the device and finishes the files.
void StopEverything() {
  StopMixing();
  CloseOutput();
  if (sdlAudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudioStarted = false;
  SoundFinishCapture();
}

// A program that ends without ExitProgram still stops the mixing thread and finishes its files.
struct StopAtStaticExit {
  ~StopAtStaticExit() { StopEverything(); }
} stopAtStaticExit;
}  // namespace

void SoundShutdown() {
  TimerShutdown();
  StopEverything();
  captureDir.clear();
  captureFinished = false;
  captureFrames = captureFirstFrame = captureWritten = 0;
  playing = nullptr;
  mixer.Reset();
  settings = SoundSettings{};
}
