// platform/monitor/capture_progress.cpp: the capture's progress line: the reckoning of the show's end, the line's text, drawing it in place on a terminal.
#include "platform/monitor/capture_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/pc/output.h"

namespace {
constexpr int RowsPerPattern = 128;
constexpr double TickRate = 70.0;
}  // namespace

void ShowReckoning::SetEnd(uint16_t position, uint32_t closingTicks) {
  endPosition_ = position;
  closingSeconds_ = closingTicks / TickRate;
}

void ShowReckoning::Update(uint16_t position, uint16_t row, double showSeconds) {
  const int64_t now = int64_t(position) * RowsPerPattern + row;
  if (!started_) {
    started_ = true;
    startRow_ = now;
  }
  done_ = left_ = -1;
  if (!Known()) return;
  if (endReachedAt_ < 0 && position >= endPosition_) endReachedAt_ = showSeconds;
  if (endReachedAt_ >= 0) {
    // The music is over (it may have stopped or gone back to the start): the closing runs on time.
    left_ = std::max(0.0, closingSeconds_ - (showSeconds - endReachedAt_));
  } else {
    // The rows still to come at the pace of the rows heard so far.
    const int64_t heard = now - startRow_;
    const int64_t total = int64_t(endPosition_) * RowsPerPattern - startRow_;
    if (heard <= 0 || total <= 0) return;
    left_ = double(total - heard) * (showSeconds / double(heard)) + closingSeconds_;
  }
  const double whole = showSeconds + left_;
  done_ = whole > 0 ? showSeconds / whole : 0;
}

std::string ClockText(double seconds) {
  if (seconds < 0 || !std::isfinite(seconds)) return "--:--";
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

namespace {
std::string PercentText(double done) {
  if (done < 0) return "  -- %";
  char text[16];
  std::snprintf(text, sizeof text, "%3d %%", int(std::clamp(done, 0.0, 1.0) * 100));
  return text;
}

std::string SpeedText(double speed) {
  if (!(speed > 0) || !std::isfinite(speed)) return "  --x real time";
  char text[32];
  if (speed < 10) std::snprintf(text, sizeof text, "%4.1fx real time", speed);
  else std::snprintf(text, sizeof text, "%4.0fx real time", std::min(speed, 9999.0));
  return text;
}

std::string Cut(std::string line) {
  if (line.size() > 79) line.resize(79);
  return line;
}
}  // namespace

std::string CaptureLine(const CaptureFigures& f) {
  char text[128];
  std::snprintf(text, sizeof text, "capture  pos %2u row %3u  %s  %6llu frames  %s  %s left", unsigned(f.Position),
                unsigned(f.Row), PercentText(f.Done).c_str(), static_cast<unsigned long long>(f.Frames),
                SpeedText(f.Speed).c_str(), ClockText(f.SecondsLeft).c_str());
  return Cut(text);
}

std::string EncodeLine(const EncodeFigures& f) {
  char text[128];
  std::snprintf(text, sizeof text, "encode   %-24s  %s  %s  %s left", f.Step.c_str(), PercentText(f.Done).c_str(),
                SpeedText(f.Speed).c_str(), ClockText(f.SecondsLeft).c_str());
  return Cut(text);
}

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto RedrawPeriod = std::chrono::milliseconds(100);

ShowReckoning reckoning;
uint16_t endPosition = 0;
uint32_t endTicks = 0;
int terminal = -1;  // standard error is a terminal: -1 not asked yet
bool lineOpen = false;
size_t lastLength = 0;
Clock::time_point startedAt, drawnAt;
CaptureFigures last;

bool Terminal() {
  if (terminal < 0) terminal = isatty(STDERR_FILENO) ? 1 : 0;
  return terminal == 1;
}

// Draws the line over the one before it; a shorter line is padded with blanks.
void Draw(const std::string& line) {
  if (!lineOpen) EndPartialLine();  // the progress dots keep their line
  std::string text = "\r" + line;
  if (line.size() < lastLength) text.append(lastLength - line.size(), ' ');
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  lineOpen = true;
  lastLength = line.size();
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
}  // namespace

void SetShowEnd(uint16_t position, uint32_t closingTicks) {
  endPosition = position;
  endTicks = closingTicks;
  reckoning.SetEnd(position, closingTicks);
}

void ProgressCaptureFrame(uint64_t frames, uint32_t fps, uint16_t position, uint16_t row) {
  const Clock::time_point now = Clock::now();
  if (frames <= 1) {
    reckoning = ShowReckoning{};
    reckoning.SetEnd(endPosition, endTicks);
    startedAt = now;
    drawnAt = now - RedrawPeriod;
  }
  const double showSeconds = double(frames) / (fps ? fps : 60);
  reckoning.Update(position, row, showSeconds);
  const double work = Since(startedAt);
  last.Position = position;
  last.Row = row;
  last.Frames = frames;
  last.Done = reckoning.Done();
  last.Speed = work > 0.05 ? showSeconds / work : 0;
  last.SecondsLeft = last.Speed > 0 && reckoning.SecondsLeft() >= 0 ? reckoning.SecondsLeft() / last.Speed : -1;
  if (!Terminal() || now - drawnAt < RedrawPeriod) return;
  drawnAt = now;
  Draw(CaptureLine(last));
}

void ProgressCaptureDone() {
  if (!Terminal() || last.Frames == 0) return;
  // The show's own end leaves less than a frame of it; Escape leaves the share where it was.
  if (reckoning.SecondsLeft() >= 0 && reckoning.SecondsLeft() < 0.25) last.Done = 1;
  std::string line = CaptureLine(last);
  const size_t cut = line.rfind("  ");
  line = line.substr(0, cut == std::string::npos ? line.size() : cut) + "  took " + ClockText(Since(startedAt));
  Draw(Cut(line));
  ProgressEndLine();
  last = CaptureFigures{};
}

void ProgressEncoding(const EncodeFigures& f) {
  if (!Terminal()) return;
  const Clock::time_point now = Clock::now();
  if (lineOpen && now - drawnAt < RedrawPeriod) return;
  drawnAt = now;
  Draw(EncodeLine(f));
}

void ProgressEndLine() {
  if (!lineOpen) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  lineOpen = false;
  lastLength = 0;
}

void ProgressNote(const std::string& line) {
  ProgressEndLine();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void ResetProgress() {
  ProgressEndLine();
  reckoning = ShowReckoning{};
  endPosition = 0;
  endTicks = 0;
  terminal = -1;
  last = CaptureFigures{};
}
