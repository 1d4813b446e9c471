// platform/sound/pulse_stream.h: a playback stream of the sound server (libpulse, also served by PipeWire) and what it says of its latency.
#pragma once
#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/sound/stream_clock.h"

// One playback stream on a main loop thread of libpulse. Open and Close run with the lock free;
// every other call between Lock and Unlock.
class PulseStream {
 public:
  enum class State { Connecting, Ready, Failed };
  // How long Open waits for the server.
  static constexpr auto Deadline = std::chrono::seconds(2);

  // Connects to the running server (none is started on our behalf) and creates a corked stream
  // that asks for `latencyUs` in all, waiting at most `Deadline`: Failed when there is no server
  // or it refuses the format, Connecting when it has not answered in time (then closed).
  State Open(const char* name, const pa_sample_spec& spec, uint32_t latencyUs);
  // The same without waiting: Begin starts the connection (false when it cannot even start), and
  // Advance, between Lock and Unlock, moves it on and says where it stands.
  bool Begin(const char* name, const pa_sample_spec& spec, uint32_t latencyUs);
  State Advance();
  // Whether the connection or the stream has failed (the server has gone), between Lock and Unlock.
  bool Failed();
  void Close();
  bool IsOpen() const { return loop_ != nullptr; }

  void Lock();
  void Unlock();
  // Bytes the stream takes now.
  size_t Writable();
  void Write(const void* data, size_t bytes);
  // The frame of the stream (counted from its first) being heard now: each timing report says the
  // frame the server has read less what its device holds, and the stream clock runs on from the
  // reports while the stream plays (StreamClock); negative while the first has yet to be heard.
  // False before the first report.
  bool HeardFrame(int64_t& frame);
  // Whether the server has sent a timing report for this stream, and when it sent the last.
  bool Reported() const { return clock_.Reported(); }
  StreamClock::Clock::time_point LastReport() const { return clock_.LastReport(); }
  // The frames the server's reports leave out of its latency, as measured (StreamClock::Band).
  int64_t UnreportedFrames() const { return clock_.Band(); }
  // Whether the server has begun to take the stream's frames (by its last report).
  bool Taking();
  // Asks the server for a timing report; the stream asks by itself now and then, this more often.
  void RequestTiming();
  // Corks (pauses) or uncorks the stream; the server does it in its own time.
  void Cork(bool corked);
  // Drops what the stream holds that the server has not read; the next frame written then
  // follows the last one read.
  void Flush();
  // The frame of the stream (counted from its first) that the next write fills, by the server's
  // last report; false while that is not known (before a report, or between a flush and the
  // report after it).
  bool NextFrame(int64_t& frame);

 private:
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  uint32_t rate_ = 44100;
  uint32_t frameBytes_ = 4;
  pa_sample_spec spec_{};
  uint32_t latencyUs_ = 0;
  const char* name_ = "";
  StreamClock clock_;
  timeval reportedAt_{};  // the timestamp of the report the clock has last been given
};
