// bench/audio/latency_probe.cpp: what three desktop outputs say of their latency on the same sound server, for choosing the show's output.
//
// latency_probe openal|portaudio|pulse SECONDS: plays silence at 44 100 Hz stereo and prints, ten
// times a second, the latency the output reports (ms from a frame handed over to its being heard).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <portaudio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/pulse_stream.h"

namespace {
constexpr int Rate = 44100;
using Clock = std::chrono::steady_clock;

void Report(double ms) { std::printf("%.2f\n", ms), std::fflush(stdout); }

// OpenAL Soft: ALC_SOFT_device_clock's device latency, with the buffers queued on a source.
int OpenAl(double seconds) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) return 1;
  auto get64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  ALuint source, buffers[4];
  alGenSources(1, &source);
  alGenBuffers(4, buffers);
  std::vector<int16_t> silence(Rate / 50 * 2, 0);  // 20 ms
  for (ALuint b : buffers) {
    alBufferData(b, AL_FORMAT_STEREO16, silence.data(), ALsizei(silence.size() * 2), Rate);
    alSourceQueueBuffers(source, 1, &b);
  }
  alSourcePlay(source);
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto next = Clock::now();
  while (Clock::now() < end) {
    ALint done = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
      ALuint b;
      alSourceUnqueueBuffers(source, 1, &b);
      alBufferData(b, AL_FORMAT_STEREO16, silence.data(), ALsizei(silence.size() * 2), Rate);
      alSourceQueueBuffers(source, 1, &b);
    }
    if (Clock::now() >= next) {
      ALCint64SOFT latency = 0;
      get64(device, ALC_DEVICE_LATENCY_SOFT, 1, &latency);
      Report(double(latency) / 1e6);
      next += std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  return 0;
}

// PortAudio: the time from the callback to its first frame at the DAC.
double dacAhead = 0;  // written by the callback, read after a sleep: a figure, not a clock
int Silence(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
            PaStreamCallbackFlags, void*) {
  std::memset(out, 0, frames * 4);
  dacAhead = (time->outputBufferDacTime - time->currentTime) * 1000.0;
  return paContinue;
}

int PortAudio(double seconds) {
  if (Pa_Initialize() != paNoError) return 1;
  PaStream* stream = nullptr;
  if (Pa_OpenDefaultStream(&stream, 0, 2, paInt16, Rate, 441, Silence, nullptr) != paNoError ||
      Pa_StartStream(stream) != paNoError) {
    Pa_Terminate();
    return 1;
  }
  std::fprintf(stderr, "portaudio: stream output latency %.1f ms\n", Pa_GetStreamInfo(stream)->outputLatency * 1000);
  for (int i = 0; i < int(seconds * 10); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Report(dacAhead);
  }
  Pa_StopStream(stream);
  Pa_CloseStream(stream);
  Pa_Terminate();
  return 0;
}

// libpulse: the stream's own timing reports, as the show reads them.
int Pulse(double seconds) {
  PulseStream stream;
  if (stream.Open("latency-probe", pa_sample_spec{PA_SAMPLE_S16NE, Rate, 2}, 40000) != PulseStream::State::Ready) return 1;
  std::vector<int16_t> silence(8192, 0);
  int64_t written = 0;
  stream.Lock();
  stream.Cork(false);
  stream.Unlock();
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto next = Clock::now();
  for (int step = 0; Clock::now() < end; ++step) {
    stream.Lock();
    for (size_t room = stream.Writable() / 4; room > 0;) {
      const size_t n = std::min<size_t>(room, silence.size() / 2);
      stream.Write(silence.data(), n * 4);
      written += int64_t(n);
      room -= n;
    }
    if (step % 8 == 0) stream.RequestTiming();
    int64_t heard = 0;
    const bool known = stream.HeardFrame(heard) && stream.Taking();
    stream.Unlock();
    if (Clock::now() >= next) {
      if (known) Report(double(written - heard) * 1000.0 / Rate);
      next += std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stream.Close();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 6;
  if (which == "openal") return OpenAl(seconds);
  if (which == "portaudio") return PortAudio(seconds);
  if (which == "pulse") return Pulse(seconds);
  std::fprintf(stderr, "usage: %s openal|portaudio|pulse [seconds]\n", argv[0]);
  return 2;
}
