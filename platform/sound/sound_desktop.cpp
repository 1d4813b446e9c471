// platform/sound/sound_desktop.cpp: the desktop's real-time sound output: the sound server's stream, the SDL2 audio device, or a clock thread for silence and the WAV file.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound/audio_wav.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "platform/sound/sound_heard.h"
#include "platform/sound/sound_output.h"

namespace {
// Frames mixed in one piece by the clock thread.
constexpr uint32_t ScratchFrames = 4096;
// The clock thread mixes this far ahead of the moment being heard and wakes this often.
constexpr uint32_t ClockAheadMs = 20;
constexpr auto ClockStep = std::chrono::milliseconds(5);
// A wake-up this much later than it should was held up with the whole process.
constexpr auto ClockHeldUp = std::chrono::milliseconds(100);

bool forceNoDevice = false;
bool acceptDummy = false;
uint8_t scratch[ScratchFrames * 4];

// The output that reports its whole latency, when one is open.
const HeardOutput* heardOutput = nullptr;

// SDL2 output.
bool sdlAudioStarted = false;
SDL_AudioDeviceID sdlDevice = 0;
std::atomic<uint32_t> sdlLatency{0};  // frames between the mixer and the speaker

// The real-time clock of silence and the WAV file.
std::thread clockThread;
std::mutex clockLock;
std::condition_variable clockWake;
bool clockStop = false;
WavWriter realTimeWav{false};  // written by the clock thread: a failure is said at its end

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

bool serverStalled = false;  // SDL2 was not asked: the sound server does not answer
bool sdlHung = false;        // SDL2's audio did not answer within its deadline: it is not asked again

// SDL2's audio calls wait on the sound system below without a deadline of their own: each runs
// on a thread and is waited for at most this long. One that does not return in time is left to
// finish on its own thread, and SDL2's audio is not touched again.
constexpr auto SdlDeadline = std::chrono::seconds(2);

template <class Call>
bool WithinDeadline(Call call) {
  struct Outcome {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false, Result = false;
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread([outcome, call] {
    const bool result = call();
    std::lock_guard guard(outcome->Lock);
    outcome->Result = result;
    outcome->Finished = true;
    outcome->Done.notify_all();
  }).detach();
  std::unique_lock guard(outcome->Lock);
  if (!outcome->Done.wait_for(guard, SdlDeadline, [&] { return outcome->Finished; })) {
    sdlHung = true;
    return false;
  }
  return outcome->Result;
}

// A PipeWire daemon of this user answers on its socket (its own PulseAudio server may be missing).
bool PipeWireThere() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = remote && *remote == '/' ? remote : std::string(runtime ? runtime : "") + "/" + (remote && *remote ? remote : "pipewire-0");
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool StartSdlAudio() {
  QuietStandardError quiet;
  return WithinDeadline([] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
}

// SDL2 counts as a sound device only when it runs a real driver: its dummy and disk drivers
// play to nobody. Where PipeWire runs without its PulseAudio server, SDL2 would settle for ALSA,
// which has no device there: its PipeWire driver is tried first (unless SDL_AUDIODRIVER says).
bool SdlAudioReady() {
  if (forceNoDevice || sdlHung) return false;
  if (!sdlAudioStarted) {
    serverStalled = PulseOutput.Stalled();
    if (serverStalled) return false;
    const bool pipewire = !std::getenv("SDL_AUDIODRIVER") && PipeWireThere();
    if (pipewire) SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire");
    bool started = StartSdlAudio();
    if (pipewire) {
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
      if (!started && !sdlHung) started = StartSdlAudio();
    }
    if (!started) return false;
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

// SDL2 knows only its own buffer: the heard position is what it was handed less that buffer. The
// callback comes when SDL2 wants the next buffer, up to a buffer's time late on a busy machine,
// so the heard start it says moves only by more than that (a stall of the device, a pause of
// the process).
void SdlCallback(void*, Uint8* stream, int length) {
  SongMixer& mixer = SoundMixer();
  uint32_t frames = uint32_t(length) / mixer.Format().FrameBytes();
  const uint32_t latency = sdlLatency.load(std::memory_order_relaxed);
  const uint32_t rate = mixer.Format().Rate;
  const int64_t heard = int64_t(mixer.Mixed()) - int64_t(latency);
  const int64_t seen = std::min<int64_t>(latency, SoundPictureDelayFrames(rate));
  mixer.MixForDevice(stream, frames, latency - uint32_t(seen));
  const auto buffer = std::chrono::nanoseconds(int64_t(std::max(latency, frames)) * 1000000000 / std::max(rate, 1u));
  SoundReportHeardStart(HeardClock::now(), heard, sdlFirst, rate, buffer);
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
  SoundMixer().Start(nullptr, MixFormatOf(s));
  QuietStandardError quiet;
  const std::string name = s.SdlName;
  // The device opens paused: one whose open returns after the deadline never plays.
  auto opened = std::make_shared<std::atomic<SDL_AudioDeviceID>>(0);
  auto got = std::make_shared<SDL_AudioSpec>();
  if (!WithinDeadline([opened, got, name, want] {
        opened->store(SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, got.get(), 0));
        return opened->load() != 0;
      })) {
    return false;
  }
  sdlDevice = opened->load();
  have = *got;
  if (!sdlDevice) return false;
  sdlLatency.store(have.samples, std::memory_order_relaxed);
  return true;
}

// The silent device and the WAV file: the moment being heard is the real time since the start,
// less the time the whole process was held up (a stop, a stalled machine), which the music waits
// out as a sound server's stream does.
void ClockRun(uint32_t rate, uint32_t frameBytes, bool toFile) {
  using Clock = std::chrono::steady_clock;
  SongMixer& mixer = SoundMixer();
  Clock::time_point start = Clock::now();
  const uint64_t first = mixer.Mixed();
  const uint64_t ahead = uint64_t(rate) * ClockAheadMs / 1000;
  SoundReportHeardStart(start, int64_t(first), first, rate, ExactReports);
  uint64_t jumped = mixer.JumpedAt();
  Clock::time_point next = start;
  std::unique_lock guard(clockLock);
  while (!clockStop) {
    guard.unlock();
    const Clock::time_point now = Clock::now();
    // Said again after a pause, and once a start position has taken effect.
    if (now - next > ClockHeldUp || mixer.JumpedAt() != jumped) {
      if (now - next > ClockHeldUp) start += now - next;
      next = std::max(next, now);
      jumped = mixer.JumpedAt();
      SoundReportHeardStart(start, int64_t(first), first, rate, ExactReports);
    }
    uint64_t ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count());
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

// The default output goes to the sound server when one answers, whose stream reports the
// latency that SDL2 cannot see; otherwise (plain ALSA, or audio=sdl) to SDL2. A server that is
// there but does not answer in time is not asked again through SDL2, which would wait for it
// without a deadline. Without either the music starts in silence on the sound server's output,
// which tries the server every second and plays on it once it answers (a server that was hung,
// or one that starts later).
HeardOutput::Opening OpenDesktop(const SoundSettings& s) {
  const bool server = s.SdlName.empty() && Host().Audio == AudioKind::Auto && !forceNoDevice;
  if (server) {
    SoundMixer().Start(nullptr, MixFormatOf(s));
    const HeardOutput::Opening opening = PulseOutput.Open(s, SoundMixer());
    if (opening != HeardOutput::Opening::NoServer) {
      heardOutput = &PulseOutput;
      return opening;
    }
  }
  if (OpenSdl(s)) return HeardOutput::Opening::Ready;
  if (server) heardOutput = &PulseOutput;
  return serverStalled ? HeardOutput::Opening::NoAnswer : HeardOutput::Opening::NoServer;
}
}  // namespace

void OutputOpen(SoundSettings& settings) {
  if (settings.Device == SoundDevice::Sdl) {
    const HeardOutput::Opening opening = OpenDesktop(settings);
    if (opening == HeardOutput::Opening::NoAnswer) {
      SoundWarn("the sound server does not answer, the music plays in silence");
    } else if (opening == HeardOutput::Opening::NoServer) {
      SoundWarn("no sound device found, the music plays in silence");
    }
    if (opening != HeardOutput::Opening::Ready) settings.Device = SoundDevice::Silence;
  }
  if (settings.Device == SoundDevice::Wav) {
    const MixFormat f = MixFormatOf(settings);
    if (!realTimeWav.Open(settings.WavFile, f.Rate, f.Stereo ? 2 : 1, f.SixteenBits ? 16 : 8)) {
      SoundWarn("cannot create " + realTimeWav.Writing() + " (" + realTimeWav.Error() + "), the music plays in silence");
      settings.Device = SoundDevice::Silence;
      RaiseExitCode(2);  // the file asked for is missing
    }
  }
}

void OutputClose() {
  if (heardOutput) heardOutput->Close();
  heardOutput = nullptr;
  CloseSdl();
  if (realTimeWav.IsOpen() && !realTimeWav.Finish()) RaiseExitCode(2);  // its one line is written
}

bool OutputDeviceReady() { return SdlAudioReady(); }
std::vector<std::string> OutputDeviceNames() { return SdlDeviceNames(); }

namespace {
// Starts the module from its beginning, or without one goes on with the mixer as it stands.
void StartOutput(LoadedModule* module, const SoundSettings& settings) {
  SongMixer& mixer = SoundMixer();
  const MixFormat format = MixFormatOf(settings);
  if (heardOutput) {
    if (module) mixer.Start(module, format);
    heardOutput->Start();
    return;
  }
  if (sdlDevice) {
    SDL_LockAudioDevice(sdlDevice);
    if (module) mixer.Start(module, format);
    sdlFirst = mixer.Mixed();
    SDL_UnlockAudioDevice(sdlDevice);
    SDL_PauseAudioDevice(sdlDevice, 0);
    return;
  }
  if (module) mixer.Start(module, format);
  bool toFile = settings.Device == SoundDevice::Wav && realTimeWav.IsOpen();
  clockThread = std::thread(ClockRun, format.Rate, format.FrameBytes(), toFile);
}
}  // namespace

void OutputStart(LoadedModule* module, const SoundSettings& settings) { StartOutput(module, settings); }
void OutputContinue(const SoundSettings& settings) { StartOutput(nullptr, settings); }
bool OutputHeard(uint64_t&) { return false; }  // the heard start says it

// Once the device is paused and its callback has returned, nothing mixes; the mixer keeps its
// place, so that a pause can go on from it.
void OutputStop() {
  if (heardOutput) heardOutput->Stop();
  if (sdlDevice) {
    SDL_PauseAudioDevice(sdlDevice, 1);
    SDL_LockAudioDevice(sdlDevice);
    SDL_UnlockAudioDevice(sdlDevice);
  }
  StopClock();
}

bool OutputPause(uint64_t heard) { return heardOutput && heardOutput->Pause(heard); }

void OutputEndOfFrame() {}  // the device's callback and the clock thread mix on their own

void OutputShutdown() {
  if (sdlAudioStarted && !sdlHung) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdlAudioStarted = false;
}

void SoundForceNoDevice(bool force) { forceNoDevice = force; }
void SoundAcceptDummyDriver(bool accept) { acceptDummy = accept; }
