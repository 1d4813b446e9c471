// tests/capture/progress_test.cpp: the reckoning of the show's end, the progress line's text and width, the video's geometry and its command lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/monitor/capture_progress.h"
#include "platform/monitor/capture_video.h"

TEST(VideoGeometry, WholeMultipleFirstThenTheFourByThreeSize) {
  struct Case {
    int w, h, video;
    int wholeW, wholeH, outW, outH;
  };
  const Case cases[] = {
      {320, 200, 480, 960, 600, 640, 480},      {320, 200, 720, 1280, 800, 960, 720},
      {320, 200, 1080, 1920, 1200, 1440, 1080}, {320, 200, 2160, 3520, 2200, 2880, 2160},
      {320, 135, 1080, 2560, 1080, 1440, 1080},  // the tall-pixel mode: already a whole multiple
      {640, 400, 480, 1280, 800, 640, 480},      {1024, 768, 480, 1024, 768, 640, 480},
  };
  for (const Case& c : cases) {
    const VideoGeometry g = VideoGeometryFor(c.w, c.h, c.video);
    EXPECT_EQ(g.WholeWidth, c.wholeW) << c.w << "x" << c.h << " at " << c.video;
    EXPECT_EQ(g.WholeHeight, c.wholeH) << c.w << "x" << c.h << " at " << c.video;
    EXPECT_EQ(g.OutWidth, c.outW) << c.w << "x" << c.h << " at " << c.video;
    EXPECT_EQ(g.OutHeight, c.outH) << c.w << "x" << c.h << " at " << c.video;
  }
  EXPECT_EQ(VideoGeometryFor(0, 200, 1080).OutWidth, 0);
}

// The capture folder comes from the user: ffmpeg must read it as a file name, never as an
// option or a network address.
TEST(VideoCommand, TheFolderReachesFfmpegOnlyAsAFileName) {
  VideoRequest r;
  r.Dir = "-f rtmp://host/app";
  r.Width = 320;
  r.Height = 200;
  for (const auto& args : {EncodeArguments("/usr/bin/ffmpeg", r), MuxArguments("/usr/bin/ffmpeg", r, true)}) {
    for (const std::string& a : args) {
      if (a.find(r.Dir) != std::string::npos) {
        EXPECT_EQ(a.rfind("file:" + r.Dir + "/", 0), 0u) << a;
      }
    }
  }
  const auto mux = MuxArguments("/usr/bin/ffmpeg", r, false);
  EXPECT_EQ(std::count(mux.begin(), mux.end(), "-i"), 1);
  EXPECT_EQ(mux.back(), "file:" + r.Dir + "/show-nosound.mp4.part");
}

TEST(ShowReckoning, TheRowsHeardSetThePaceThenTheClosingRunsOnTime) {
  const double closing = 361 / 70.0;
  ShowReckoning r;
  r.SetEnd(22, 361);
  r.Update(0, 0, 1 / 60.0);
  EXPECT_LT(r.Done(), 0);  // no row heard yet
  EXPECT_LT(r.SecondsLeft(), 0);
  r.Update(1, 0, 5.12);  // one pattern in 5.12 s: 21 to come, then the closing
  EXPECT_NEAR(r.SecondsLeft(), 21 * 5.12 + closing, 1e-9);
  EXPECT_NEAR(r.Done(), 5.12 / (22 * 5.12 + closing), 1e-9);
  r.Update(22, 0, 112.64);
  EXPECT_NEAR(r.SecondsLeft(), closing, 1e-9);
  r.Update(0, 0, 114.64);  // the music stopped: its position says nothing any more
  EXPECT_NEAR(r.SecondsLeft(), closing - 2, 1e-9);
  r.Update(0, 0, 130);
  EXPECT_EQ(r.SecondsLeft(), 0);
  EXPECT_EQ(r.Done(), 1);

  ShowReckoning late;  // a start from position 18 counts from there
  late.SetEnd(22, 361);
  late.Update(18, 0, 0.1);
  late.Update(19, 0, 5.1);  // one pattern in the 5.1 s since the capture began
  EXPECT_NEAR(late.SecondsLeft(), 3 * 5.1 + closing, 1e-9);

  ShowReckoning past;  // a start past the end: only the closing is left
  past.SetEnd(22, 361);
  past.Update(22, 5, 0.5);
  EXPECT_NEAR(past.SecondsLeft(), closing, 1e-9);

  ShowReckoning unknown;  // the show did not say where it ends
  unknown.Update(0, 0, 1);
  unknown.Update(5, 0, 25);
  EXPECT_LT(unknown.Done(), 0);
  EXPECT_LT(unknown.SecondsLeft(), 0);
}

namespace {
// Figures halfway through a capture.
CaptureFigures MidCapture() {
  CaptureFigures f;
  f.Position = 12;
  f.Row = 64;
  f.Done = 0.54;
  f.Frames = 3817;
  f.Speed = 3.94;
  f.SecondsLeft = 16.2;
  return f;
}
}  // namespace

TEST(ProgressLine, FiguresAndTheirWidth) {
  const CaptureFigures f = MidCapture();
  const std::string line = CaptureLine(f);
  for (const char* part : {"pos 12 row  64", " 54 %", "3817 frames", "3.9x real time", "0:16 left"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in '" << line << "'";

  CaptureFigures huge;
  huge.Position = 65535;
  huge.Row = 65535;
  huge.Done = 7;
  huge.Frames = 999999999999ull;
  huge.Speed = 1e300;
  huge.SecondsLeft = 1e12;
  EXPECT_LE(CaptureLine(huge).size(), 79u);
  EXPECT_LE(CaptureLine(CaptureFigures{}).size(), 79u);
  EncodeFigures e;
  e.Step = std::string(200, 's');
  e.Speed = 12.3;
  EXPECT_LE(EncodeLine(e).size(), 79u);
  e.Step = "show.mp4 + sound";
  e.Done = 0.995;
  for (const char* part : {"encode   show.mp4 + sound ", " 99 %", " 12x real time", "--:-- left"})
    EXPECT_NE(EncodeLine(e).find(part), std::string::npos) << part << " in '" << EncodeLine(e) << "'";

  EXPECT_EQ(ClockText(-1), "--:--");
  EXPECT_EQ(ClockText(0.4), "0:00");
  EXPECT_EQ(ClockText(65), "1:05");
  EXPECT_EQ(ClockText(3723), "1:02:03");
}

// A narrow terminal keeps the share done and the time left longest; the music position goes
// first, then the frames, the speed, the line's name.
TEST(ProgressLine, ANarrowLineLeavesOutTheLeastImportantFiguresFirst) {
  CaptureFigures f = MidCapture();
  struct Case {
    size_t width;
    const char* line;
  };
  const Case cases[] = {
      {79, "capture  pos 12 row  64   54 %    3817 frames   3.9x real time  0:16 left"},
      {60, "capture   54 %    3817 frames   3.9x real time  0:16 left"},
      {45, "capture   54 %   3.9x real time  0:16 left"},
      {39, "capture   54 %  0:16 left"},
      {20, " 54 %  0:16 left"},
      {10, " 54 %"},
      {3, " 54"},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptureLine(f, c.width), c.line) << c.width;
  f.Took = 75;
  EXPECT_EQ(CaptureLine(f, 39), "capture   54 %  took 1:15");

  EncodeFigures e;
  e.Step = "show.mp4 + sound";
  e.Done = 0.5;
  e.Speed = 12.3;
  e.SecondsLeft = 30;
  EXPECT_EQ(EncodeLine(e, 79), "encode   show.mp4 + sound   50 %    12x real time  0:30 left");
  EXPECT_EQ(EncodeLine(e, 45), "encode   show.mp4 + sound   50 %  0:30 left");
  EXPECT_EQ(EncodeLine(e, 39), " 50 %  0:30 left");
}

// On a terminal the line is one character narrower than the terminal, which is asked again
// when it is resized.
TEST(ProgressLine, FollowsTheTerminalsWidth) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  auto setColumns = [&](unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(terminal, TIOCSWINSZ, &size);
  };
  std::fflush(stderr);
  const int savedError = dup(STDERR_FILENO);
  dup2(terminal, STDERR_FILENO);
  ResetProgress();
  setColumns(120);
  ProgressCaptureFrame(1, 60, 3, 7);
  setColumns(40);
  raise(SIGWINCH);  // the terminal is not this process's own, so the kernel sends it to nobody
  ProgressCaptureFrame(1, 60, 3, 8);  // a first frame again: drawn at once
  ProgressEndLine();
  std::fflush(stderr);
  dup2(savedError, STDERR_FILENO);
  close(savedError);
  ResetProgress();

  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(terminal);
  close(master);
  std::vector<std::string> pieces;
  std::istringstream in(text);
  for (std::string piece; std::getline(in, piece, '\r');) {
    if (!piece.empty() && piece != "\n") pieces.push_back(piece);
  }
  ASSERT_EQ(pieces.size(), 2u) << text;
  EXPECT_GT(pieces[0].size(), 40u) << pieces[0];
  EXPECT_NE(pieces[0].find("pos  3 row   7"), std::string::npos) << pieces[0];
  // The line drawn at 120 columns takes more than one row at 40: the redraw goes up the rows above
  // and clears the screen below it; a redraw at the same width clears the rest of its row.
  const size_t first = pieces[0].size() - 7;
  EXPECT_EQ(pieces[0].substr(first), "\x1b[K\x1b[" + std::to_string((first - 1) / 40) + "A") << pieces[0];
  EXPECT_EQ(pieces[1].rfind("capture", 0), 0u) << pieces[1];
  EXPECT_LE(pieces[1].size(), 39u + 3u) << "'" << pieces[1] << "'";
  EXPECT_EQ(pieces[1].substr(pieces[1].size() - 3), "\x1b[J") << pieces[1];
}
