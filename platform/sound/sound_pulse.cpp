// platform/sound/sound_pulse.cpp: the music on the sound server's own stream, whose latency reports say which sample is being heard.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sound/audio_mixer.h"
#include "platform/sound/pulse_stream.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_heard.h"

namespace {
// The whole latency asked for; a server setting such as PULSE_LATENCY_MSEC may give another,
// which the stream's reports then say.
constexpr uint32_t WantedLatencyUs = 40000;
// The mixing thread fills the stream and publishes the heard position this often.
constexpr auto Step = std::chrono::milliseconds(2);
constexpr uint32_t ScratchFrames = 2048;

PulseStream output;
pa_sample_spec spec{};
SongMixer* mixer = nullptr;
uint32_t frameBytes = 4;
uint8_t scratch[ScratchFrames * 4];

std::thread worker;
std::mutex workerLock;
std::condition_variable workerWake;
bool stopping = false;

bool PulseOpen(const SoundSettings& settings, SongMixer& into) {
  spec = pa_sample_spec{};
  spec.format = settings.SixteenBits ? PA_SAMPLE_S16NE : PA_SAMPLE_U8;
  spec.rate = settings.Rate;
  spec.channels = settings.Stereo ? 2 : 1;
  if (!output.Open("corvid-demo", spec, WantedLatencyUs)) return false;
  mixer = &into;
  frameBytes = into.Format().FrameBytes();
  return true;
}

void PulseClose() {
  output.Close();
  mixer = nullptr;
}

// The mixing thread: keeps the stream's buffer full and publishes the sample being heard, which
// the stream's timing reports give. The stream counts its frames from the start of playing.
void Run() {
  const uint64_t first = mixer->Mixed();
  int steps = 0;
  std::unique_lock guard(workerLock);
  while (!stopping) {
    guard.unlock();
    output.Lock();
    for (size_t room = output.Writable(); room >= frameBytes;) {
      const uint32_t frames = uint32_t(std::min<size_t>(room / frameBytes, ScratchFrames));
      mixer->Mix(scratch, frames);
      output.Write(scratch, size_t(frames) * frameBytes);
      room -= size_t(frames) * frameBytes;
    }
    // Fresh reports every few steps keep the time run on from the last one short.
    if (++steps % 8 == 0) output.RequestTiming();
    int64_t heard = 0;
    if (output.HeardFrame(heard)) {
      const int64_t written = int64_t(mixer->Mixed() - first);
      heard = std::min(heard, written);
      // What the show reads is taken for the moment its picture is seen.
      const int64_t seen = std::min(heard + SoundPictureDelayFrames(spec.rate), written);
      if (seen >= 0) mixer->Publish(first + uint64_t(seen));
      // Once the server takes the stream, its reports say when the first frame is heard; a sink
      // that has been idle may settle a little later, and the heard start follows it.
      if (output.Taking()) SoundReportHeardStart(HeardClock::now(), int64_t(first) + heard, first, spec.rate, true);
    }
    output.Unlock();
    guard.lock();
    workerWake.wait_for(guard, Step, [] { return stopping; });
  }
}

// Each start of playing gets a fresh stream, whose frames are counted from that start.
void PulseStart() {
  if (!mixer) return;
  if (!output.IsOpen() && !output.Open("corvid-demo", spec, WantedLatencyUs)) return;
  output.Lock();
  output.Cork(false);
  output.Unlock();
  stopping = false;
  worker = std::thread(Run);
}

void PulseStop() {
  if (worker.joinable()) {
    {
      std::lock_guard guard(workerLock);
      stopping = true;
    }
    workerWake.notify_all();
    worker.join();
  }
  output.Close();  // what has not been heard is dropped with it
}
}  // namespace

const HeardOutput PulseOutput = {"sound server", PulseOpen, PulseStart, PulseStop, PulseClose};
