// platform/sound/heard_schedule.h: the heard clock of an output that plays numbered samples at times of its own clock (the page's audio context): which sample is heard now, where a buffer goes, how far ahead to mix.
#pragma once
#include <cstdint>

// What the output says at one moment: its own clock in seconds, the host's in milliseconds.
struct OutputReading {
  double HostMs = 0;          // now
  double ClockTime = 0;       // where the output's clock stands: the next sample it renders
  bool HasStamps = false;     // the output gives timestamps at all
  double StampClock = 0;      // the clock time being heard at StampHostMs
  double StampHostMs = 0;     // 0 (or before OpenedHostMs) while the output has not begun
  double LatencySeconds = 0;  // the output's own account of the time from ClockTime to the speaker
  double OpenedHostMs = 0;    // when the output was made
};

// Sample s plays at clock time AnchorClock + (s − AnchorSample) / rate, for the whole life of
// the schedule: a buffer that comes late loses its late part and never moves the others, so the
// heard sample runs on with the output's clock. Before the output's first answer the heard sample
// stands at the first one; an output whose clock stands still for a second after it has answered,
// or that gives no answer within AnswerWaitMs, plays to nobody: the clock of silence (the
// host's time) goes on from the sample heard last.
class HeardSchedule {
 public:
  enum class Source { Waiting, Stamp, Estimate, Silent };
  struct Placement {
    double When = 0;    // the clock time of the first sample played
    uint32_t Skip = 0;  // the buffer's first frames that come too late to be played
  };

  // Sample `first` plays `Lead` after the output's clock at `now`; `silent`: no output, the
  // clock of silence runs from `now`.
  void Open(uint32_t rate, uint64_t first, const OutputReading& now, bool silent);
  // The music goes on from sample `first` (after a pause, or a replay that mixed ahead in
  // virtual time): it plays `Lead` after the output's clock at `now`, and the heard sample stands
  // at it until then. The output's state (answered, silent) stays.
  void Reanchor(uint64_t first, const OutputReading& now);
  // The sample being heard at the reading; it never goes back.
  double Heard(const OutputReading& reading);
  // A frame end at `hostMs`: the waits between frame ends say how far ahead to mix.
  void FrameEnd(double hostMs);
  // Frames to have mixed beyond the sample heard: the output's latency, the longest recent wait
  // between frame ends and a margin.
  uint64_t AheadFrames() const;
  // Where the buffer of `frames` from sample `first` plays, with the output's clock at `clockTime`.
  Placement Place(uint64_t first, uint32_t frames, double clockTime) const;

  Source Kind() const { return source_; }
  bool Silent() const { return source_ == Source::Silent; }
  // The longest wait between frame ends of the last second or two (at least TimerWaitMs), in ms.
  double LongestWaitMs() const;
  double LatencySeconds() const { return latency_; }

  static constexpr double Lead = 0.05;          // s from the opening to the first sample
  static constexpr double Guard = 0.01;         // s a buffer must start after the output's clock
  static constexpr double StandStillMs = 1000;  // a clock standing this long plays to nobody
  static constexpr double RunningSeconds = 0.1;  // a clock this far past the opening has begun
  // The browser opens its output 0.5 s after the page makes its audio context when the sound
  // server's sink is busy, and 1.2 to 2 s when it is idle; an output that has not begun by this
  // time is taken for none.
  static constexpr double AnswerWaitMs = 5000;
  static constexpr double WaitWindowMs = 1000;  // the waits are remembered one to two of these
  // The page's frame end yields until the next refresh or, where the page is not drawn (a hidden
  // tab), for a timer of this period: the look-ahead always covers one such wait, since the tab
  // may be hidden at any frame.
  static constexpr double TimerWaitMs = 100;

 private:
  void GoSilent(double hostMs);

  uint32_t rate_ = 44100;
  Source source_ = Source::Silent;
  uint64_t anchorSample_ = 0;
  double anchorClock_ = 0;
  double openedMs_ = 0;
  double openClock_ = 0;
  bool answered_ = false;
  double seenClock_ = -1, seenMs_ = 0;
  double silentFrom_ = 0, silentMs_ = 0;
  double heard_ = 0;
  double latency_ = 0;
  double lastFrameMs_ = -1;
  double waitWindowStart_ = 0, waitNow_ = 0, waitBefore_ = 0;
};
