// platform/sound/heard_schedule.cpp: which sample an output with a clock of its own plays when, and which it is heard playing now.
#include "platform/sound/heard_schedule.h"

#include <algorithm>
#include <cmath>

void HeardSchedule::Open(uint32_t rate, uint64_t first, const OutputReading& now, bool silent) {
  *this = HeardSchedule{};
  rate_ = rate ? rate : 44100;
  anchorSample_ = first;
  anchorClock_ = now.ClockTime + Lead;
  openedMs_ = now.HostMs;
  openClock_ = now.ClockTime;
  heard_ = double(first);
  source_ = Source::Waiting;
  if (silent) GoSilent(now.HostMs);
}

void HeardSchedule::Reanchor(uint64_t first, const OutputReading& now) {
  anchorSample_ = first;
  anchorClock_ = now.ClockTime + Lead;
  heard_ = double(first);
  if (source_ == Source::Silent) {
    silentFrom_ = heard_;
    silentMs_ = now.HostMs + Lead * 1000;
  }
}

void HeardSchedule::GoSilent(double hostMs) {
  source_ = Source::Silent;
  silentFrom_ = heard_;
  silentMs_ = hostMs;
}

double HeardSchedule::Heard(const OutputReading& r) {
  if (source_ == Source::Silent) {
    heard_ = std::max(heard_, silentFrom_ + (r.HostMs - silentMs_) / 1000 * rate_);
    return heard_;
  }
  if (r.ClockTime != seenClock_) {
    seenClock_ = r.ClockTime;
    seenMs_ = r.HostMs;
  } else if (answered_ && r.HostMs - seenMs_ > StandStillMs) {
    GoSilent(r.HostMs);
    return heard_;
  }
  latency_ = std::max(latency_, r.LatencySeconds);
  // A timestamp counts once the output has begun: before that the browser gives a performance
  // time of 0 (or one from before the output was made) with a clock time near 0. Without one,
  // the output's own account of its latency counts once its time has run for a while (before the
  // output begins it may stand a step or two after 0).
  const bool stamped = r.HasStamps && r.StampHostMs > 0 && r.StampHostMs >= r.OpenedHostMs && r.StampClock > 0;
  double heardClock = 0;
  if (stamped) {
    heardClock = std::min(r.StampClock + std::max(0.0, r.HostMs - r.StampHostMs) / 1000, r.ClockTime);
    latency_ = std::max(r.LatencySeconds, r.ClockTime - heardClock);
    source_ = Source::Stamp;
  } else if (r.ClockTime - openClock_ >= RunningSeconds) {
    heardClock = r.ClockTime - r.LatencySeconds;
    latency_ = r.LatencySeconds;
    source_ = Source::Estimate;
  } else {
    if (r.HostMs - openedMs_ > AnswerWaitMs) GoSilent(r.HostMs);
    return heard_;  // the output has yet to begin: the first sample waits
  }
  answered_ = true;
  heard_ = std::max(heard_, double(anchorSample_) + (heardClock - anchorClock_) * rate_);
  return heard_;
}

void HeardSchedule::FrameEnd(double hostMs) {
  if (lastFrameMs_ >= 0) {
    waitNow_ = std::max(waitNow_, hostMs - lastFrameMs_);
    if (hostMs - waitWindowStart_ >= WaitWindowMs) {
      waitBefore_ = waitNow_;
      waitNow_ = 0;
      waitWindowStart_ = hostMs;
    }
  } else {
    waitWindowStart_ = hostMs;
  }
  lastFrameMs_ = hostMs;
}

double HeardSchedule::LongestWaitMs() const { return std::max({waitNow_, waitBefore_, TimerWaitMs}); }

uint64_t HeardSchedule::AheadFrames() const {
  const double wait = LongestWaitMs() / 1000;
  // Until the next frame end the output plays on from what was handed over now; the margin
  // covers a wait half as long again (and at least 20 ms), and the guard of every buffer.
  const double seconds = latency_ + wait + std::max(0.02, wait / 2) + Guard;
  return uint64_t(std::ceil(seconds * rate_));
}

HeardSchedule::Placement HeardSchedule::Place(uint64_t first, uint32_t frames, double clockTime) const {
  Placement p;
  p.When = anchorClock_ + (double(first) - double(anchorSample_)) / rate_;
  const double earliest = clockTime + Guard;
  if (p.When < earliest) {
    p.Skip = uint32_t(std::min(double(frames), std::ceil((earliest - p.When) * rate_)));
    p.When += double(p.Skip) / rate_;
  }
  return p;
}
