// platform/sound/sound_pulse.cpp: the music on the sound server's own stream, whose latency reports say which sample is being heard; the silent clock while the server is away.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound/audio_mixer.h"
#include "platform/sound/pulse_stream.h"
#include "platform/sound/sound_heard.h"
#include "platform/sound/sound_internal.h"
#include "platform/sound/sound_output.h"

namespace {
using Clock = HeardClock;
// The whole latency asked for; a server setting such as PULSE_LATENCY_MSEC may give another,
// which the stream's reports then say.
constexpr uint32_t WantedLatencyUs = 40000;
// The mixing thread fills the stream and publishes the heard position this often.
constexpr auto Step = std::chrono::milliseconds(2);
constexpr uint32_t ScratchFrames = 2048;
// A stream has this long to connect, and then to play its first frame; a playing stream whose
// server sends no timing report for as long is given up too. After that the music goes on in
// silence.
constexpr auto ServerDeadline = PulseStream::Deadline;
// While the music plays in silence, the server is tried again this often, each try given as long.
constexpr auto RetryEvery = std::chrono::seconds(1);
// The silent clock mixes this far ahead of the moment being heard.
constexpr auto SilentAhead = std::chrono::milliseconds(20);
// A step that comes this much later than it should was held up with the whole process (a stop,
// a stalled machine): the silent clock stands still for that time, as the server's stream does.
constexpr auto HeldUp = std::chrono::milliseconds(100);

PulseStream output;
bool fresh = false;  // the stream opened at detection, not yet played
bool told = false;   // detection found no server and has said so: the music starts in silence
pa_sample_spec spec{};
SongMixer* mixer = nullptr;
uint32_t frameBytes = 4;
uint8_t scratch[ScratchFrames * 4];

std::thread worker;
std::mutex workerLock;
std::condition_variable workerWake;
bool stopping = false;

int64_t FramesIn(Clock::duration d) {
  return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() * int64_t(spec.rate) / 1000000000);
}

// Where the heard position of one playing comes from: the server's stream, the silent clock, or
// (at the start) neither yet. Only the mixing thread touches it.
struct Playing {
  uint64_t First = 0;   // the mixer's count at the start of playing
  int64_t Heard = 0;    // the frame (of the mixer's count) heard last; it never moves back
  bool Streaming = false;
  bool Connecting = false;
  bool Silent = false;
  bool StreamHeard = false;     // the stream's first frame has been heard
  bool Aimed = false;           // the stream's first frame is known (StreamFirst)
  int64_t StreamFirst = 0;      // the mixer's count that the stream's frame 0 stands for
  uint32_t Pad = 0;             // frames of silence still to be written before the music
  Clock::time_point Since;      // when the connection or the stream began
  Clock::time_point SilentAt;   // the silent clock is at SilentFrame then
  int64_t SilentFrame = 0;
  Clock::time_point NextTry;
  Clock::time_point LastStep;
  Clock::time_point Resumed;    // the last time the whole process was held up, till then
};

// A pause keeps the playing stream, corked and emptied: the mixing thread's state when it ended,
// and the mixer's sample the pause stands at, which the stream's next frame is to play.
Playing ended;
bool kept = false;
uint64_t keptAt = 0;
// How long a resume waits for the server to say where the kept stream goes on.
constexpr auto ResumeDeadline = std::chrono::milliseconds(200);

void Publish(Playing& p, int64_t heard, int64_t mixed, Clock::time_point now) {
  p.Heard = std::max(p.Heard, std::min(heard, mixed));
  // What the show reads is taken for the moment its picture is seen.
  const int64_t seen = std::min(p.Heard + SoundPictureDelayFrames(spec.rate), mixed);
  mixer->Publish(uint64_t(seen));
  SoundReportHeardStart(now, p.Heard, p.First, spec.rate, ExactReports);
}

// The stream is given up: the silent clock goes on from the position heard last, and the server
// is tried again in a while.
// One outage gets one line here, however many tries it takes; the next is said when a stream has
// been heard again.
void GoSilent(Playing& p, Clock::time_point now, const char* why) {
  output.Close();
  p.Streaming = p.Connecting = false;
  if (!p.Silent) SoundWarn(std::string(why) + ", the music goes on in silence and the server is tried again");
  p.Silent = true;
  p.SilentAt = now;
  p.SilentFrame = p.Heard;
  p.NextTry = now + RetryEvery;
}

void BeginStream(Playing& p, Clock::time_point now) {
  p.Streaming = true;
  p.StreamHeard = false;
  p.Aimed = !p.Silent;  // a stream that takes over from the silent clock is aimed first
  p.StreamFirst = int64_t(mixer->Mixed());
  p.Since = now;
  output.Cork(false);
  output.RequestTiming();
}

// A stream that takes over from the silent clock: its first frame will be heard after the
// sink's latency (a sink that has been idle plays out what it rendered ahead first). Its frames
// stand for the music from where the silent clock will be then, so that the position goes on
// without a pause or a skip: what the silent clock has mixed ahead of that moment is preceded by
// as much silence. Until its first frame is heard, the silent clock is what is heard.
bool Aim(Playing& p, Clock::time_point now) {
  int64_t heard = 0;
  if (!output.HeardFrame(heard)) return false;
  const int64_t target = p.SilentFrame + FramesIn(now - p.SilentAt) + std::max<int64_t>(0, -heard);
  while (int64_t(mixer->Mixed()) < target) {
    mixer->Mix(scratch, uint32_t(std::min<int64_t>(target - int64_t(mixer->Mixed()), ScratchFrames)));
  }
  p.StreamFirst = std::max<int64_t>(target, 0);
  p.Pad = uint32_t(int64_t(mixer->Mixed()) - p.StreamFirst);
  p.Aimed = true;
  return true;
}

// Silence in the stream's format (unsigned 8-bit samples are silent at their middle).
void WriteSilence(uint32_t frames) {
  std::fill_n(scratch, size_t(frames) * frameBytes, uint8_t(spec.format == PA_SAMPLE_U8 ? 0x80 : 0));
  output.Write(scratch, size_t(frames) * frameBytes);
}

// One step of the stream: fill it, and publish the frame being heard once it plays.
void StreamStep(Playing& p, Clock::time_point now, int steps) {
  output.Lock();
  if (output.Failed()) {
    output.Unlock();
    GoSilent(p, now, "the sound server's stream has failed");
    return;
  }
  for (size_t room = output.Writable(); (p.Aimed || Aim(p, now)) && room >= frameBytes;) {
    const uint32_t frames = uint32_t(std::min<size_t>(room / frameBytes, ScratchFrames));
    if (p.Pad > 0) {
      const uint32_t n = std::min(frames, p.Pad);
      WriteSilence(n);
      p.Pad -= n;
      room -= size_t(n) * frameBytes;
      continue;
    }
    mixer->Mix(scratch, frames);
    output.Write(scratch, size_t(frames) * frameBytes);
    room -= size_t(frames) * frameBytes;
  }
  // Fresh reports every few steps keep the time run on from the last one short.
  if (steps % 8 == 0) output.RequestTiming();
  int64_t heard = 0;
  const int64_t written = int64_t(mixer->Mixed()) - p.StreamFirst - int64_t(p.Pad);
  // Once the server takes the stream, its reports say when the first frame is heard; a sink that
  // has been idle may settle a little later, and the heard start follows it. Afterwards a sink
  // that is suspended holds the heard frame, and the heard start with it.
  bool back = false;
  if (output.HeardFrame(heard) && p.Aimed && (p.StreamHeard || output.Taking()) &&
      (p.StreamHeard || !p.Silent || heard >= 0)) {
    back = p.Silent;
    p.StreamHeard = true;
    p.Silent = false;
    Publish(p, p.StreamFirst + std::min(heard, written), int64_t(mixer->Mixed()), now);
  }
  // A server that sends no report for the deadline has stopped answering (it hangs); the time the
  // whole process was held up does not count.
  const bool answers = !output.Reported() || now - std::max(output.LastReport(), p.Resumed) <= ServerDeadline;
  output.Unlock();
  if (back) SoundWarn("the sound server is back, the music plays on it again");
  if (!p.StreamHeard && now - p.Since > ServerDeadline) {
    GoSilent(p, now, "the sound server plays nothing");
  } else if (p.StreamHeard && !answers) {
    GoSilent(p, now, "the sound server does not answer");
  }
}

// One step of the silent clock: the heard frame moves with real time from where it took over.
void SilentStep(Playing& p, Clock::time_point now) {
  const int64_t heard = p.SilentFrame + FramesIn(now - p.SilentAt);
  const int64_t ahead = FramesIn(SilentAhead);
  while (!p.Streaming && int64_t(mixer->Mixed()) < heard + ahead) {
    const uint32_t n = uint32_t(std::min<int64_t>(heard + ahead - int64_t(mixer->Mixed()), ScratchFrames));
    mixer->Mix(scratch, n);
  }
  Publish(p, heard, int64_t(mixer->Mixed()), now);
}

void ConnectStep(Playing& p, Clock::time_point now) {
  output.Lock();
  const PulseStream::State state = output.Advance();
  if (state == PulseStream::State::Ready) BeginStream(p, now);
  output.Unlock();
  if (state == PulseStream::State::Ready) {
    p.Connecting = false;
  } else if (state == PulseStream::State::Failed || now - p.Since > (p.Silent ? RetryEvery : ServerDeadline)) {
    output.Close();
    p.Connecting = false;
    if (!p.Silent) GoSilent(p, now, state == PulseStream::State::Failed ? "the sound server is gone" : "the sound server does not answer");
    p.NextTry = p.Since + RetryEvery;
  }
}

void TryServer(Playing& p, Clock::time_point now) {
  p.Since = now;
  p.Connecting = output.Begin("corvid-demo", spec, WantedLatencyUs);
  if (!p.Connecting) p.NextTry = now + RetryEvery;
}

// The mixing thread: keeps the stream's buffer full, or runs the silent clock while there is no
// stream, and publishes the sample being heard. The stream counts its frames from its first.
void Run(Playing p) {
  int steps = 0;
  p.LastStep = Clock::now();
  std::unique_lock guard(workerLock);
  while (!stopping) {
    guard.unlock();
    const Clock::time_point now = Clock::now();
    if (now - p.LastStep > HeldUp) {
      p.SilentAt += now - p.LastStep - Step;
      p.Resumed = now;
    }
    p.LastStep = now;
    ++steps;
    if (p.Connecting) ConnectStep(p, now);
    if (p.Streaming) StreamStep(p, now, steps);
    if (p.Silent) {
      SilentStep(p, now);
      if (!p.Connecting && !p.Streaming && now >= p.NextTry) TryServer(p, now);
    }
    guard.lock();
    workerWake.wait_for(guard, Step, [] { return stopping; });
  }
  ended = p;  // read once the thread has been joined
}

HeardOutput::Opening PulseOpen(const SoundSettings& settings, SongMixer& into) {
  spec = pa_sample_spec{};
  spec.format = settings.SixteenBits ? PA_SAMPLE_S16NE : PA_SAMPLE_U8;
  spec.rate = settings.Rate;
  spec.channels = settings.Stereo ? 2 : 1;
  const PulseStream::State state = output.Open("corvid-demo", spec, WantedLatencyUs);
  mixer = &into;
  frameBytes = into.Format().FrameBytes();
  fresh = state == PulseStream::State::Ready;
  told = !fresh;
  if (state != PulseStream::State::Ready) {
    return state == PulseStream::State::Connecting ? HeardOutput::Opening::NoAnswer : HeardOutput::Opening::NoServer;
  }
  return HeardOutput::Opening::Ready;
}

bool PulseStalled() {
  const pa_sample_spec probe{PA_SAMPLE_S16NE, 44100, 2};
  PulseStream test;
  const PulseStream::State state = test.Open("corvid-demo", probe, WantedLatencyUs);
  test.Close();
  return state == PulseStream::State::Connecting;
}

void PulseClose() {
  output.Close();
  kept = false;
  fresh = told = false;
  mixer = nullptr;
}

// After a pause the kept stream goes on: its next frame plays the sample the pause stood at, and
// this playing counts from there once the server takes it again (within the deadline of a new
// stream); the pause is not the server's silence. False when the server does not say in time
// where the stream goes on: then it is closed and a new one is opened.
bool ResumeKept(Playing& p, Clock::time_point now) {
  kept = false;
  int64_t next = 0;
  bool known = false;
  for (const auto until = now + ResumeDeadline;;) {
    output.Lock();
    known = !output.Failed() && output.NextFrame(next);
    if (!known) output.RequestTiming();
    output.Unlock();
    if (known || Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!known) {
    output.Close();
    return false;
  }
  p = ended;
  p.First = keptAt;
  p.StreamFirst = int64_t(keptAt) - next;
  p.Pad = 0;
  p.Resumed = p.Since = now;
  p.StreamHeard = false;  // the heard start waits until the server takes the stream again
  output.Lock();
  output.Cork(false);
  output.RequestTiming();
  output.Unlock();
  return true;
}

// Each start of playing gets a fresh stream, whose frames are counted from that start: the one
// opened at detection, or a new one that the mixing thread connects without holding up the show;
// after a pause, the stream it kept.
void PulseStart() {
  if (!mixer) return;
  Playing p;
  const Clock::time_point now = Clock::now();
  if (kept && ResumeKept(p, now)) {
    stopping = false;
    worker = std::thread(Run, p);
    return;
  }
  p.First = mixer->Mixed();
  p.Heard = int64_t(p.First);
  if (fresh) {
    output.Lock();
    BeginStream(p, now);
    output.Unlock();
  } else {
    // A show that starts in silence (detection has said why) tries the server at once.
    if (told) {
      p.Silent = true;
      p.SilentAt = now;
      p.SilentFrame = p.Heard;
    }
    TryServer(p, now);
    if (!p.Connecting) GoSilent(p, now, "the sound server is gone");
  }
  fresh = false;
  stopping = false;
  worker = std::thread(Run, p);
}

void StopWorker() {
  {
    std::lock_guard guard(workerLock);
    stopping = true;
  }
  workerWake.notify_all();
  worker.join();
}

void PulseStop() {
  if (kept) {
    kept = false;
    output.Close();
  }
  if (!worker.joinable()) return;  // a stream not yet played stays for the next start
  StopWorker();
  output.Close();  // what has not been heard is dropped with it
}

// A stream that plays is corked, emptied of what the server has not read and kept; one that is
// not heard yet, or the silent clock, ends as at a stop.
bool PulsePause(uint64_t heard) {
  if (!worker.joinable()) return false;
  StopWorker();
  if (!ended.Streaming || !ended.StreamHeard) {
    output.Close();
    return false;
  }
  output.Lock();
  output.Cork(true);
  output.Flush();
  output.Unlock();
  kept = true;
  keptAt = heard;
  return true;
}
}  // namespace

const HeardOutput PulseOutput = {"sound server", PulseOpen,  PulseStart,  PulseStop,
                                 PulseClose,     PulseStalled, PulsePause};
