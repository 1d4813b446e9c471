// platform/sound/stream_clock.cpp: the heard frame of a stream run on between the server's timing reports and slewed towards the line of the sink.
#include "platform/sound/stream_clock.h"

#include <algorithm>
#include <cmath>

namespace {
double Seconds(StreamClock::Clock::duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

void StreamClock::Start(uint32_t rate) {
  *this = StreamClock{};
  rate_ = rate ? rate : 44100;
}

void StreamClock::Report(Clock::time_point at, int64_t frame, bool playing) {
  if (count_ > 0 || held_) at = std::max(at, lastAt_);
  lastAt_ = at;
  if (!playing) {
    // The line starts again when the stream plays again; the band measured so far stays.
    held_ = true;
    heldFrame_ = frame;
    count_ = 0;
    return;
  }
  if (held_ || count_ == 0) windowFrom_ = at;
  held_ = false;
  // A report far beyond every line (the server skipped ahead) starts the lines again.
  double earliest = 0, latest = 0;
  if (Lines(at, earliest, latest) && double(frame) - earliest > LeapSeconds * rate_) {
    count_ = 0;
    windowFrom_ = at;
  }
  lines_[next_] = Line{at, frame};
  next_ = (next_ + 1) % Kept;
  count_ = std::min(count_ + 1, Kept);
  if (Seconds(at - windowFrom_) >= WindowSeconds && Lines(at, earliest, latest)) {
    band_ = int64_t(std::lround(latest - earliest));
  }
}

double StreamClock::Run(const Line& line, Clock::time_point t) const {
  return double(line.Frame) + Seconds(t - line.At) * rate_;
}

bool StreamClock::Lines(Clock::time_point t, double& earliest, double& latest) const {
  bool any = false;
  for (size_t i = 0; i < count_; ++i) {
    const Line& line = lines_[(next_ + Kept - 1 - i) % Kept];
    if (any && Seconds(t - line.At) > WindowSeconds) break;
    const double at = Run(line, t);
    earliest = any ? std::min(earliest, at) : at;
    latest = any ? std::max(latest, at) : at;
    any = true;
  }
  return any;
}

bool StreamClock::Heard(Clock::time_point now, int64_t& frame) {
  if (!Reported()) return false;
  // The sink's line: the earliest of the reports' lines; while the window is young, no later
  // than the latest line less the band measured before.
  double line = 0;
  if (held_) {
    line = double(heldFrame_);
  } else {
    double earliest = 0, latest = 0;
    Lines(std::min(now, lastAt_ + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(HorizonSeconds))),
          earliest, latest);
    line = earliest;
    if (Seconds(lastAt_ - windowFrom_) < WindowSeconds) line = std::min(line, latest - double(band_));
  }
  if (!started_) {
    started_ = true;
    heard_ = line;
  } else {
    const double elapsed = std::max(0.0, Seconds(now - heardAt_));
    const double run = heard_ + elapsed * rate_;
    const double behind = line - run;
    if (behind > LeapSeconds * rate_) {
      heard_ = line;
    } else if (held_ || behind < -LeadSeconds * rate_) {
      heard_ = std::max(heard_, std::min(run, line));  // stands until the line comes by
    } else {
      const double most = MaxSlew * elapsed * rate_;
      heard_ = run + std::clamp(behind * std::min(1.0, elapsed / SlewSeconds), -most, most);
    }
  }
  heardAt_ = now;
  error_ = heard_ - line;
  frame = int64_t(std::floor(heard_));
  return true;
}
