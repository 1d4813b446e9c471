// platform/monitor/capture_progress.h: the capture's progress line on standard error: the show's music, its share done, the speed, the time left, then the encoding.
#pragma once
#include <cstdint>
#include <string>

// How the show ends, so that a capture can tell how far it is: the music position that follows
// its last scene, then a closing of so many 70 Hz ticks. Until the show says so, the line has no
// share done and no time left.
void SetShowEnd(uint16_t position, uint32_t closingTicks);

// The reckoning behind the line: from the music position and row at the first frame and now,
// and the seconds of show time since the first frame, how much of the show is done and how many
// seconds of it are left. Patterns are counted as 128 rows.
class ShowReckoning {
 public:
  void SetEnd(uint16_t position, uint32_t closingTicks);
  bool Known() const { return endPosition_ != 0; }
  // One frame: the music heard and the show time since the capture began.
  void Update(uint16_t position, uint16_t row, double showSeconds);
  // Share of the show done, 0 to 1; negative when it cannot be told yet.
  double Done() const { return done_; }
  // Seconds of show time left; negative when it cannot be told yet.
  double SecondsLeft() const { return left_; }

 private:
  uint16_t endPosition_ = 0;
  double closingSeconds_ = 0;
  bool started_ = false;
  int64_t startRow_ = 0;
  double endReachedAt_ = -1;  // show time when the music reached the end position
  double done_ = -1, left_ = -1;
};

// The figures of the capture line and of the encoding line, and the lines themselves, at most
// `width` characters, so that a redraw in place never wraps: the least important figures are left
// out first (the capture's music position, then its frames, the speed, the line's name; the
// share done and the time left stay longest).
struct CaptureFigures {
  uint16_t Position = 0, Row = 0;
  double Done = -1;  // 0 to 1, negative: unknown
  uint64_t Frames = 0;
  double Speed = 0;         // show seconds per second of work
  double SecondsLeft = -1;  // of work; negative: unknown
  double Took = -1;         // the capture is over: the time it took, in place of the time left
};
std::string CaptureLine(const CaptureFigures& f, size_t width = 79);

struct EncodeFigures {
  std::string Step;  // what is being encoded, "show.mp4" or "show.mp4 + sound"
  double Done = -1;
  double Speed = 0;
  double SecondsLeft = -1;
};
std::string EncodeLine(const EncodeFigures& f, size_t width = 79);

// "1:05", "12:00", "1:02:03"; "--:--" for a negative value.
std::string ClockText(double seconds);

// The line on standard error, drawn only when it is a terminal, redrawn in place at most ten
// times a second, one character narrower than the terminal (asked again when it is resized). Before the first draw the show's open line of progress dots on standard output
// is ended, so that the two do not share a line; the dots themselves stay as they are.
void ProgressCaptureFrame(uint64_t frames, uint32_t fps, uint16_t position, uint16_t row);
// The capture is over: the line is drawn a last time, with the time taken, and ended.
void ProgressCaptureDone();
void ProgressEncoding(const EncodeFigures& f);
// Ends an open line with its last figures.
void ProgressEndLine();
// One plain line on standard error (the outcome of the video, a failure), written whether or not
// it is a terminal; an open progress line is ended first.
void ProgressNote(const std::string& line);
// Tests: the line's state at power-on (nothing drawn, no show end known).
void ResetProgress();
