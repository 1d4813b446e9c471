// platform/sound.cpp: the sound system: device choice, the module player on the platform's real-time output, or the capture in virtual time.
#include "platform/sound.h"

#include <cstdio>
#include <filesystem>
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
// Frames mixed in one piece by the capture.
constexpr uint32_t ScratchFrames = 4096;

SoundSettings settings;
bool exitRegistered = false;
SongMixer mixer;
LoadedModule* playing = nullptr;  // the module started last, until it is released
uint8_t scratch[ScratchFrames * 4];

// The capture.
std::string captureDir;  // the folder of the capture file, once it has been opened or tried
WavWriter captureWav;
bool captureFinished = false;
MixFormat captureFormat;
uint64_t captureFrames = 0;     // frames of virtual time ended
uint64_t captureFirstFrame = 0; // captureFrames when the file was opened
uint64_t captureWritten = 0;    // sample frames written

bool Capturing() { return !Host().CaptureDir.empty(); }

// Stops whatever mixes; the position and row keep their last values.
void StopMixing() {
  OutputStop();
  mixer.Stop();
}

// Opens the chosen device, paused; the capture writes its own file at the frame ends instead.
void OpenOutput() {
  if (!Capturing()) OutputOpen(settings);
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
  captureFormat = MixFormatOf(settings);
  captureFirstFrame = captureFrames;
  captureWritten = 0;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string path = dir + "/audio.wav";
  if (!mixer.Playing()) mixer.Start(nullptr, captureFormat);
  if (!captureWav.Open(path, captureFormat.Rate, captureFormat.Stereo ? 2 : 1, captureFormat.SixteenBits ? 16 : 8)) {
    SoundWarn("cannot create " + path + ".part, the capture has no sound");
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
    error = "file not found";
  }
  LoadedModule* module = error.empty() ? LoadModuleBytes(bytes, error) : NewStandInModule();
  if (module->StandIn) SoundWarn("cannot load " + shown + " (" + error + "), a stand-in clock keeps the time");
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
  OutputStart(module, settings);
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
  if (!Capturing()) {
    OutputEndOfFrame();
    return;
  }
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

uint64_t SoundFramesMixed() { return mixer.Mixed(); }

namespace {
// Stops what mixes, closes the device and finishes the files.
void StopEverything() {
  StopMixing();
  OutputClose();
  OutputShutdown();
  SoundFinishCapture();
}

// A program that ends without ExitProgram still stops the mixing thread and finishes its files.
struct StopAtStaticExit {
  ~StopAtStaticExit() { StopEverything(); }
} stopAtStaticExit;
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

void SoundWarn(const std::string& line) { std::fprintf(stderr, "[Sound]: %s\n", line.c_str()); }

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
