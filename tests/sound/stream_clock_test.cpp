// tests/sound/stream_clock_test.cpp: the heard frame of a sound server's stream between its reports: servers that report smoothly or one quantum at a time, a suspended sink and a server that hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/sound/stream_clock.h"

namespace {
using Clock = StreamClock::Clock;
constexpr uint32_t Rate = 44100;

Clock::time_point At(double seconds) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(100 + seconds)));
}

// A server that reads the stream `Quantum` seconds at a time and reports, every `Every` seconds,
// the frame it has read less `Reported` of latency: the sink plays each quantum while the next
// is read, so the frame leaving it at t is (t − `Lost`) × rate. A smooth server reads in steps
// far shorter than its reports.
struct Server {
  double Quantum = 0;
  double Every = 0.0166;
  double Lost = 0;  // the latency the reports leave out
  double Frame(double t) const { return Rate * (Quantum > 0 ? std::floor(t / Quantum) * Quantum : t); }
  double Heard(double t) const { return Rate * (t - Lost); }
};

struct Played {
  int Frames = 0;
  int Stood = 0;       // frames whose ticks did not advance
  int MostTicks = 0;   // the most ticks that one frame advanced
  double WorstMs = 0;  // the largest distance from the frame leaving the sink
  bool Backwards = false;
};

// The show's frames every 1/60 s read the clock and count 70 Hz ticks from the heard frame;
// frames from `settle` s on are judged.
Played Play(const Server& server, double seconds, double settle) {
  StreamClock clock;
  clock.Start(Rate);
  Played run;
  double nextReport = 0.003;
  int64_t before = -1;
  long ticksBefore = -1;
  for (double t = 0; t < seconds; t += 1.0 / 60) {
    for (; nextReport <= t; nextReport += server.Every) {
      clock.Report(At(nextReport), int64_t(server.Frame(nextReport)), true);
    }
    int64_t heard = 0;
    if (!clock.Heard(At(t), heard)) continue;
    if (heard < before) run.Backwards = true;
    before = heard;
    const long ticks = long(std::floor(double(heard) / Rate * 70));
    if (t >= settle) {
      ++run.Frames;
      if (ticks <= ticksBefore) ++run.Stood;
      run.MostTicks = std::max(run.MostTicks, int(ticks - ticksBefore));
      run.WorstMs = std::max(run.WorstMs, std::fabs(double(heard) - server.Heard(t)) * 1000 / Rate);
    }
    ticksBefore = ticks;
  }
  return run;
}

TEST(StreamClock, ReportsInStepsOfAQuantumGiveTicksThatAdvanceEveryFrame) {
  struct Case {
    const char* Name;
    double Quantum;
  };
  // PulseAudio's smooth reports; PipeWire at its default quantum, at 2048 and at 8192 (48 kHz).
  for (const Case c : {Case{"smooth", 0}, Case{"1024", 1024 / 48000.0}, Case{"2048", 2048 / 48000.0},
                       Case{"8192", 8192 / 48000.0}}) {
    SCOPED_TRACE(c.Name);
    Server server;
    server.Quantum = c.Quantum;
    server.Lost = c.Quantum;
    const Played run = Play(server, 12, 3);
    EXPECT_FALSE(run.Backwards);
    EXPECT_EQ(run.Stood, 0) << "of " << run.Frames << " frames";
    EXPECT_LE(run.MostTicks, 2);
    EXPECT_LE(run.WorstMs, 6.0);
  }
}

TEST(StreamClock, TheBandLeftOutOfTheReportsIsMeasured) {
  StreamClock clock;
  clock.Start(Rate);
  Server server;
  server.Quantum = 8192 / 48000.0;
  for (double t = 0; t < 3; t += server.Every) clock.Report(At(t), int64_t(server.Frame(t)), true);
  EXPECT_NEAR(double(clock.Band()) / Rate, server.Quantum, 0.017);
  clock.Start(Rate);
  server.Quantum = 0;
  for (double t = 0; t < 3; t += server.Every) clock.Report(At(t), int64_t(server.Frame(t)), true);
  EXPECT_LE(clock.Band(), 2);
}

TEST(StreamClock, ASuspendedSinkHoldsTheFrameAndAHungServerStopsItAfterTheHorizon) {
  StreamClock clock;
  clock.Start(Rate);
  int64_t heard = 0;
  EXPECT_FALSE(clock.Heard(At(0), heard));
  double t = 0;
  for (; t < 2; t += 0.0166) {
    clock.Report(At(t), int64_t(t * Rate), true);
    ASSERT_TRUE(clock.Heard(At(t), heard));
  }
  // Suspended: the server keeps reporting the frame where it stopped.
  const int64_t stopped = int64_t(t * Rate);
  for (const double end = t + 3; t < end; t += 0.0166) {
    clock.Report(At(t), stopped, false);
    clock.Heard(At(t), heard);
  }
  EXPECT_LE(heard, stopped);
  EXPECT_GE(heard, stopped - int64_t(0.03 * Rate));
  // Playing again from there: the clock goes on from where it stood, without a leap.
  const double resumed = t;
  for (const double end = t + 2; t < end; t += 0.0166) {
    clock.Report(At(t), stopped + int64_t((t - resumed) * Rate), true);
    clock.Heard(At(t), heard);
  }
  EXPECT_NEAR(double(heard), double(stopped) + (t - 0.0166 - resumed) * Rate, 0.006 * Rate);
  // No report any more: the clock runs on for its horizon and then stands.
  const double last = t - 0.0166;
  const int64_t atLast = stopped + int64_t((last - resumed) * Rate);
  clock.Heard(At(last + 2), heard);
  EXPECT_LE(heard, atLast + int64_t((StreamClock::HorizonSeconds + StreamClock::LeadSeconds) * Rate) + 1);
  int64_t later = 0;
  clock.Heard(At(last + 4), later);
  EXPECT_EQ(later, heard);
}
}  // namespace
