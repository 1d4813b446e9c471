// platform/sound/stream_clock.h: the heard frame of a sound server's stream between its timing reports: it runs on with the steady clock at the stream's rate and follows the reports gently.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>

// A server may report in steps: PipeWire's server reads a stream one quantum at a time (up to
// 8192 frames, 170 ms at 48 kHz) and its reports say the frame it has read, less a latency that
// leaves out the quantum in flight. Each report, run on at the stream's rate, is a line the heard
// frame cannot be behind; the earliest of those lines over the last second is the frame that
// leaves the sink (a server that reports smoothly gives lines that lie within a millisecond or
// two). The band between the latest and the earliest line is what the reports leave out: it is
// measured, never assumed. The clock runs on at the stream's rate, slewed at most MaxSlew towards
// that line, never backwards; it takes a leap forward only when it is more than LeapSeconds
// behind. It stands when the server says the stream does not play (a suspended sink, a corked
// stream) and when no report has come for HorizonSeconds (a server that hangs).
class StreamClock {
 public:
  using Clock = std::chrono::steady_clock;

  // A fresh stream of `rate` frames a second: no report yet.
  void Start(uint32_t rate);
  // A timing report: the server's own account of the frame heard at `at`; `playing`: the server
  // takes the stream's frames (otherwise the frame stands where it stopped).
  void Report(Clock::time_point at, int64_t frame, bool playing);
  // The frame heard at `now` (which is not before the previous call's); false before the first report.
  bool Heard(Clock::time_point now, int64_t& frame);

  bool Reported() const { return count_ > 0 || held_; }
  Clock::time_point LastReport() const { return lastAt_; }
  // The frames by which the server's reports run ahead of the sink at most, over the last second.
  int64_t Band() const { return band_; }
  // How far the clock was from the sink's line at the last call, in frames (positive: ahead).
  double Error() const { return error_; }

  static constexpr double WindowSeconds = 1.0;    // the reports whose lines count
  static constexpr double HorizonSeconds = 0.1;   // the clock runs on this far past the last report
  static constexpr double MaxSlew = 0.02;         // the most it runs faster or slower than the stream
  static constexpr double SlewSeconds = 0.5;      // an error is worked off over about this long
  static constexpr double LeadSeconds = 0.02;     // ahead of the line by more, the clock stands
  static constexpr double LeapSeconds = 0.25;     // behind the line by more, it leaps

 private:
  struct Line {
    Clock::time_point At;
    int64_t Frame = 0;
  };
  // The earliest and the latest line of the reports in the window at `t`.
  bool Lines(Clock::time_point t, double& earliest, double& latest) const;
  double Run(const Line& line, Clock::time_point t) const;

  static constexpr size_t Kept = 512;  // a report every 2 ms fills a second
  uint32_t rate_ = 44100;
  std::array<Line, Kept> lines_{};
  size_t next_ = 0, count_ = 0;
  bool held_ = false;       // the last report says the stream does not play
  int64_t heldFrame_ = 0;   // where it stopped
  Clock::time_point lastAt_{};
  Clock::time_point windowFrom_{};  // the reports since then span the window
  int64_t band_ = 0;        // measured over a whole window; kept through a hold
  bool started_ = false;
  double heard_ = 0;
  Clock::time_point heardAt_{};
  double error_ = 0;
};
