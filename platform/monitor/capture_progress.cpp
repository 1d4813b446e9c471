// platform/monitor/capture_progress.cpp: the capture's progress line: the reckoning of the show's end, the line's text, drawing it in place on a terminal.
#include "platform/monitor/capture_progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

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

// One figure of a line; the lower its rank, the longer it stays when the line must be shorter.
struct Field {
  std::string Text;
  int Rank;
};

std::string Fit(std::vector<Field> fields, size_t width) {
  auto join = [&] {
    std::string line;
    for (const Field& f : fields) line += (line.empty() ? "" : "  ") + f.Text;
    return line;
  };
  std::string line = join();
  while (line.size() > width && fields.size() > 1) {
    fields.erase(std::max_element(fields.begin(), fields.end(),
                                  [](const Field& a, const Field& b) { return a.Rank < b.Rank; }));
    line = join();
  }
  if (line.size() > width) line.resize(width);
  return line;
}
}  // namespace

std::string CaptureLine(const CaptureFigures& f, size_t width) {
  char where[48], frames[32];
  std::snprintf(where, sizeof where, "pos %2u row %3u", unsigned(f.Position), unsigned(f.Row));
  std::snprintf(frames, sizeof frames, "%6llu frames", static_cast<unsigned long long>(f.Frames));
  const std::string time = f.Took >= 0 ? "took " + ClockText(f.Took) : ClockText(f.SecondsLeft) + " left";
  return Fit({{"capture", 2}, {where, 5}, {PercentText(f.Done), 0}, {frames, 4}, {SpeedText(f.Speed), 3}, {time, 1}},
             width);
}

std::string EncodeLine(const EncodeFigures& f, size_t width) {
  return Fit({{"encode   " + f.Step, 2}, {PercentText(f.Done), 0}, {SpeedText(f.Speed), 3},
              {ClockText(f.SecondsLeft) + " left", 1}},
             width);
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

// The terminal's width, asked again after it was resized. The flag is set by the signal's handler.
std::atomic<bool> resized{true};
static_assert(std::atomic<bool>::is_always_lock_free);
size_t columns = 80;

void OnResize(int) { resized.exchange(true, std::memory_order_relaxed); }

bool Terminal() {
  if (terminal < 0) {
    terminal = isatty(STDERR_FILENO) ? 1 : 0;
    if (terminal == 1) {
      struct sigaction action{};
      action.sa_handler = OnResize;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(SIGWINCH, &action, nullptr);
      resized.exchange(true, std::memory_order_relaxed);
    }
  }
  return terminal == 1;
}

// The line's width: one character short of the terminal's, so that even a terminal that wraps
// at its last column keeps the line on its row. After a resize the line on the screen may have
// been reflowed into several rows of the narrower terminal: `reflowed` gets how many rows above
// the cursor it now takes.
size_t LineWidth(size_t* reflowed = nullptr) {
  if (resized.exchange(false, std::memory_order_relaxed)) {
    winsize size{};
    columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    if (reflowed && lineOpen && lastLength > columns) *reflowed = (lastLength - 1) / columns;
  }
  return columns > 1 ? columns - 1 : 1;
}

// Draws the line over the one before it: from the first row the old line takes, erased to the end
// of the screen after a resize, to the end of the row otherwise (no tail of a longer line stays).
void Draw(const std::string& line, size_t reflowed) {
  if (!lineOpen) EndPartialLine();  // the progress dots keep their line
  std::string text;
  if (reflowed > 0) text = "\x1b[" + std::to_string(reflowed) + "A";
  text += "\r" + line + (reflowed > 0 ? "\x1b[J" : "\x1b[K");
  std::fputs(text.c_str(), stderr);
  if (std::fflush(stderr) != 0) std::clearerr(stderr);
  lineOpen = true;
  lastLength = line.size();
}

// The line of these figures at the terminal's width now.
template <typename Figures>
void DrawFitted(std::string (*text)(const Figures&, size_t), const Figures& f) {
  size_t reflowed = 0;
  const size_t width = LineWidth(&reflowed);
  Draw(text(f, width), reflowed);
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
  DrawFitted(CaptureLine, last);
}

void ProgressCaptureDone() {
  if (!Terminal() || last.Frames == 0) return;
  // The show's own end leaves less than a frame of it; Escape leaves the share where it was.
  if (reckoning.SecondsLeft() >= 0 && reckoning.SecondsLeft() < 0.25) last.Done = 1;
  last.Took = Since(startedAt);
  DrawFitted(CaptureLine, last);
  ProgressEndLine();
  last = CaptureFigures{};
}

void ProgressEncoding(const EncodeFigures& f) {
  if (!Terminal()) return;
  const Clock::time_point now = Clock::now();
  if (lineOpen && now - drawnAt < RedrawPeriod) return;
  drawnAt = now;
  DrawFitted(EncodeLine, f);
}

void ProgressEndLine() {
  if (!lineOpen) return;
  std::fputc('\n', stderr);
  if (std::fflush(stderr) != 0) std::clearerr(stderr);
  lineOpen = false;
  lastLength = 0;
}

void ProgressNote(const std::string& line) { WriteNote(line); }

void ResetProgress() {
  ProgressEndLine();
  reckoning = ShowReckoning{};
  endPosition = 0;
  endTicks = 0;
  terminal = -1;
  last = CaptureFigures{};
}
