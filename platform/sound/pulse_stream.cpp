// platform/sound/pulse_stream.cpp: connecting a playback stream to the sound server and asking it for its latency.
#include "platform/sound/pulse_stream.h"

#include <algorithm>
#include <thread>

// Plays sample data through a PulseAudio server and tells which frame is being heard. Begin starts
// the connection on libpulse's own thread, and Advance moves it on a step per call, making the
// stream once the context is ready; Open does both and waits. The stream starts corked, so nothing
// is heard until Cork(false). Advance and the methods that touch the stream do not lock by
// themselves: the caller holds Lock around them, as Open does, while Open and Close take it
// themselves.
bool PulseStream::Begin(const char* name, const pa_sample_spec& spec, uint32_t latencyUs) {
  Close();
  if (!pa_sample_spec_valid(&spec)) return false;
  spec_ = spec;
  latencyUs_ = latencyUs;
  name_ = name;
  rate_ = spec.rate;
  clock_.Start(rate_);
  reportedAt_ = timeval{};
  frameBytes_ = uint32_t(pa_frame_size(&spec));
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name);
  // The loop's thread starts last, so nothing here needs the lock yet. NOAUTOSPAWN keeps libpulse
  // from launching a server when none runs.
  if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    Close();
    return false;
  }
  return true;
}

PulseStream::State PulseStream::Advance() {
  if (!context_) return State::Failed;
  const pa_context_state_t c = pa_context_get_state(context_);
  if (!PA_CONTEXT_IS_GOOD(c)) return State::Failed;
  if (c != PA_CONTEXT_READY) return State::Connecting;
  if (!stream_) {
    stream_ = pa_stream_new(context_, name_, &spec_, nullptr);
    if (!stream_) return State::Failed;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    // 50000 us of 16-bit stereo at 44100 Hz is 2205 frames, or 8820 bytes. The fields set to -1
    // are left to the server's defaults.
    attr.tlength = uint32_t(pa_usec_to_bytes(latencyUs_, &spec_));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // The latency asked for is the whole way to the speaker. The heard frame is worked out from
    // the raw reports (HeardFrame): libpulse's own interpolation runs on while a sink that has
    // been idle still plays out the silence it rendered ahead.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) != 0) return State::Failed;
  }
  const pa_stream_state_t s = pa_stream_get_state(stream_);
  if (!PA_STREAM_IS_GOOD(s)) return State::Failed;
  return s == PA_STREAM_READY ? State::Ready : State::Connecting;
}

// A stream not made yet is no failure, since the context may still be connecting.
bool PulseStream::Failed() {
  return !context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
         (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)));
}

// Looks at the connection every millisecond: the main loop's own wait has no deadline.
PulseStream::State PulseStream::Open(const char* name, const pa_sample_spec& spec, uint32_t latencyUs) {
  if (!Begin(name, spec, latencyUs)) return State::Failed;
  const auto until = std::chrono::steady_clock::now() + Deadline;
  for (;;) {
    Lock();
    const State state = Advance();
    Unlock();
    if (state == State::Ready) return state;
    // After the deadline the state returned is Connecting, which tells a timeout from a refusal;
    // the connection is closed in both cases.
    if (state == State::Failed || std::chrono::steady_clock::now() >= until) {
      Close();
      return state;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PulseStream::Close() {
  if (!loop_) return;
  Lock();
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  stream_ = nullptr;
  context_ = nullptr;
  Unlock();
  // Stopping waits for the loop's thread, which may need the lock, so the lock is given back
  // first.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

void PulseStream::Lock() { pa_threaded_mainloop_lock(loop_); }
void PulseStream::Unlock() { pa_threaded_mainloop_unlock(loop_); }

size_t PulseStream::Writable() {
  size_t n = pa_stream_writable_size(stream_);
  // libpulse reports an error as size_t(-1), which would otherwise pass for a huge amount of room.
  return n == size_t(-1) ? 0 : n;
}

void PulseStream::Write(const void* data, size_t bytes) {
  // With no free callback libpulse copies the data, so the caller may reuse its buffer at once.
  pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
}

bool PulseStream::HeardFrame(int64_t& frame) {
  const pa_timing_info* t = pa_stream_get_timing_info(stream_);
  const auto now = StreamClock::Clock::now();
  // A report is passed to the clock once, recognised by its timestamp, however often this is
  // called between reports.
  if (t && !t->read_index_corrupt &&
      (t->timestamp.tv_sec != reportedAt_.tv_sec || t->timestamp.tv_usec != reportedAt_.tv_usec)) {
    reportedAt_ = t->timestamp;
    const int64_t read = t->read_index / int64_t(frameBytes_);
    // With 88200 bytes read at 4 bytes a frame, 1000 us of transport and 21000 us in the sink at
    // 44100 Hz, the heard frame is 22050 - 882 = 21168.
    int64_t heard = read + (int64_t(t->transport_usec) - int64_t(t->sink_usec)) * int64_t(rate_) / 1000000;
    // A stream that does not play stops where the server stopped reading it.
    if (!t->playing) heard = std::min(heard, read);
    clock_.Report(now - std::chrono::microseconds(pa_timeval_age(&t->timestamp)), heard, t->playing != 0);
  }
  return clock_.Heard(now, frame);
}

bool PulseStream::Taking() {
  const pa_timing_info* t = pa_stream_get_timing_info(stream_);
  return t && t->playing && !t->read_index_corrupt && t->read_index > 0;
}

void PulseStream::RequestTiming() {
  pa_operation* update = pa_stream_update_timing_info(stream_, nullptr, nullptr);
  // Dropping the reference does not cancel the request; its result shows up in a later
  // pa_stream_get_timing_info.
  if (update) pa_operation_unref(update);
}

void PulseStream::Flush() {
  pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr);
  if (flush) pa_operation_unref(flush);
}

// Gives the frame number at which the next write lands, or false with `frame` untouched while the
// write index is unknown.
bool PulseStream::NextFrame(int64_t& frame) {
  const pa_timing_info* t = pa_stream_get_timing_info(stream_);
  if (!t || t->write_index_corrupt) return false;
  frame = t->write_index / int64_t(frameBytes_);
  return true;
}

void PulseStream::Cork(bool corked) {
  pa_operation* cork = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr);
  if (cork) pa_operation_unref(cork);
}
