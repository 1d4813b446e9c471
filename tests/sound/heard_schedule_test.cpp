// tests/sound/heard_schedule_test.cpp: the heard clock of an output with a clock of its own (the page's audio context): the wait for its first answer, the deadlines, late buffers, and the look-ahead at any latency and yield rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/sound/heard_schedule.h"

namespace {
constexpr uint32_t Rate = 44100;

// An audio context as the browser shows it: made at `MadeMs`, its output begins at `BeginsMs`
// (before that its time stands a quantum in and its timestamp is (0.0004, 0)); then its time
// runs in steps of 10 ms, and its timestamp says the time heard `Latency` behind it.
struct FakeContext {
  double MadeMs = 5000;
  double BeginsMs = 6500;
  double Latency = 0.044;
  bool Stamps = true;
  bool StampsWork = true;
  double StopsMs = 1e18;  // its time stands still from here

  OutputReading At(double hostMs) const {
    OutputReading r;
    r.HostMs = hostMs;
    r.HasStamps = Stamps;
    r.LatencySeconds = Latency;
    r.OpenedHostMs = MadeMs;
    const double runMs = std::min(hostMs, StopsMs) - BeginsMs;
    if (runMs < 0) {
      r.ClockTime = 0.0116;
      r.StampClock = 0.0004;
      return r;
    }
    const double stepMs = std::floor(runMs / 10) * 10;
    r.ClockTime = 0.0116 + stepMs / 1000;
    if (StampsWork) {
      r.StampClock = r.ClockTime - Latency;
      r.StampHostMs = BeginsMs + stepMs;
    } else {
      r.StampClock = 0.0004;
    }
    return r;
  }
};

// The page's frame end as sound_web.cpp runs it, with a mixer that only counts.
struct Page {
  HeardSchedule Schedule;
  FakeContext Context;
  uint64_t Mixed = 0;
  double Heard = 0;
  int Late = 0;        // buffers placed with a late part
  double LeapMs = 0;   // the largest step of the heard clock beyond the host's time
  bool Stood = false;  // the heard clock stood still at a frame end while the context's time ran
  double HostBefore = -1;

  void Open(double hostMs) { Schedule.Open(Rate, 0, Context.At(hostMs), false); }
  void FrameEnd(double hostMs) {
    const OutputReading r = Context.At(hostMs);
    Schedule.FrameEnd(hostMs);
    const double heard = Schedule.Heard(r);
    if (HostBefore >= 0) {
      LeapMs = std::max(LeapMs, (heard - Heard) * 1000 / Rate - (hostMs - HostBefore));
      const bool runs = Context.At(HostBefore).ClockTime != r.ClockTime;
      if (runs && Heard > 0 && heard <= Heard) Stood = true;  // once the first sample is heard
    }
    Heard = heard;
    HostBefore = hostMs;
    Mixed = std::max(Mixed, uint64_t(heard));
    const uint64_t ahead = uint64_t(heard) + Schedule.AheadFrames();
    while (Mixed < ahead) {
      const uint32_t n = uint32_t(std::min<uint64_t>(ahead - Mixed, 8192));
      const HeardSchedule::Placement p = Schedule.Place(Mixed, n, r.ClockTime);
      if (p.Skip > 0 && Schedule.Kind() != HeardSchedule::Source::Waiting) ++Late;
      Mixed += n;
    }
  }
  // Frame ends every `stepMs` from `fromMs` to `toMs`.
  void Run(double fromMs, double toMs, double stepMs) {
    for (double t = fromMs; t < toMs; t += stepMs) FrameEnd(t);
  }
};

TEST(HeardSchedule, WaitsForTheOutputsFirstAnswerAndThenTakesNoLeap) {
  // The page loaded 5 s before the click; the output begins 1.5 s after it.
  Page page;
  page.Open(5000);
  page.Run(5000, 6500, 16.7);
  EXPECT_EQ(page.Heard, 0) << "a timestamp of performance time 0 is not an answer";
  EXPECT_EQ(page.Schedule.Kind(), HeardSchedule::Source::Waiting);
  page.Run(6500, 40000, 16.7);
  EXPECT_EQ(page.Schedule.Kind(), HeardSchedule::Source::Stamp);
  EXPECT_LT(page.LeapMs, 1.0);
  EXPECT_FALSE(page.Stood);
  // The first sample is heard a lead after the output's time stood at the opening, and the clock
  // keeps the output's pace from there.
  const double heardSeconds = page.Heard / Rate;
  const double expected = (40000 - 16.7 - 6500) / 1000 + 0.0116 - page.Context.Latency - (0.0116 + HeardSchedule::Lead);
  EXPECT_NEAR(heardSeconds, expected, 0.02);
}

TEST(HeardSchedule, WithoutTimestampsItsOwnLatencyAndWithoutAnOutputSilenceAfterTheDeadline) {
  struct Case {
    const char* What;
    bool Stamps, StampsWork;
    double BeginsMs, MadeMs;
    HeardSchedule::Source After;
  };
  const Case cases[] = {
      {"the output never begins: the clock of silence", true, true, 1e18, 5000, HeardSchedule::Source::Silent},
      {"its time runs but its stamps stay empty: its own latency", true, false, 6000, 5000,
       HeardSchedule::Source::Estimate},
      {"no timestamps at all: its own latency as soon as its time runs", false, true, 6000, 5000,
       HeardSchedule::Source::Estimate},
      {"stamps from before the context was made are not an answer", true, true, 6000, 1e9,
       HeardSchedule::Source::Estimate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Page page;
    page.Context.Stamps = c.Stamps;
    page.Context.StampsWork = c.StampsWork;
    page.Context.BeginsMs = c.BeginsMs;
    page.Context.MadeMs = c.MadeMs;
    page.Open(5000);
    const double deadline = 5000 + HeardSchedule::AnswerWaitMs;
    page.Run(5000, deadline + 2000, 16.7);
    EXPECT_EQ(page.Schedule.Kind(), c.After);
    EXPECT_LT(page.LeapMs, 11.0) << "at most a step of the context's time";
    if (c.After == HeardSchedule::Source::Silent) {
      // The first sample waited for the deadline; the clock of silence runs from there.
      EXPECT_NEAR(page.Heard / Rate, 2.0, 0.05);
    } else {
      EXPECT_GT(page.Heard / Rate, 1.0);
    }
  }
}

TEST(HeardSchedule, AContextWhoseTimeStandsStillGoesOnInSilenceWithoutAJump) {
  Page page;
  page.Context.StopsMs = 20000;
  page.Open(5000);
  page.Run(5000, 20000, 16.7);
  const double before = page.Heard;
  page.Run(20000, 20000 + HeardSchedule::StandStillMs - 20, 16.7);
  EXPECT_EQ(page.Schedule.Kind(), HeardSchedule::Source::Stamp) << "a second's patience";
  page.Run(20000 + HeardSchedule::StandStillMs, 25000, 16.7);
  EXPECT_TRUE(page.Schedule.Silent());
  EXPECT_LT(page.LeapMs, 1.0);
  // It held for at most the second it waited, then ran with the host's time.
  EXPECT_GT(page.Heard - before, 3.9 * Rate);
  EXPECT_LT(page.Heard - before, 5.0 * Rate);
}

TEST(HeardSchedule, NoBufferIsLateAtAnyLatencyOrYieldRate) {
  struct Case {
    double Latency, StepMs;
  } const cases[] = {{0.044, 16.7}, {0.21, 16.7}, {0.3, 16.7}, {0.044, 100}, {0.21, 100}, {0.21, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "latency " << c.Latency << " s, a frame end every " << c.StepMs << " ms");
    Page page;
    page.Context.Latency = c.Latency;
    page.Open(5000);
    page.Run(5000, 45000, c.StepMs);
    EXPECT_EQ(page.Late, 0);
    EXPECT_FALSE(page.Stood);
    // The heard clock keeps the output's pace over the 38 s it has run.
    const double ran = (45000 - c.StepMs - 6500) / 1000.0;
    EXPECT_NEAR(page.Heard / Rate, ran - c.Latency - HeardSchedule::Lead, 0.11);
  }
}

TEST(HeardSchedule, AfterAWaitOfASecondTheLookAheadCoversTheNextAndTheClockRunsOn) {
  // A tab whose timers a browser holds to one a second.
  Page page;
  page.Context.Latency = 0.21;
  page.Open(5000);
  page.Run(5000, 20000, 16.7);
  page.FrameEnd(21000);
  const int late = page.Late;
  EXPECT_GE(late, 1) << "the first such wait is longer than the look-ahead";
  page.FrameEnd(22000);
  page.FrameEnd(23000);
  EXPECT_EQ(page.Late, late);
  EXPECT_GT(page.Schedule.AheadFrames(), Rate * 1.2);
  page.Run(23016.7, 30000, 16.7);
  EXPECT_EQ(page.Late, late);
  EXPECT_FALSE(page.Stood);
  EXPECT_LT(page.LeapMs, 1.0);
  EXPECT_NEAR(page.Heard / Rate, (30000 - 16.7 - 6500) / 1000.0 - 0.21 - HeardSchedule::Lead, 0.02);
}

TEST(HeardSchedule, PlacesBuffersOnTheScheduleAndCutsTheirLatePart) {
  HeardSchedule s;
  OutputReading r;
  r.ClockTime = 1.0;
  s.Open(Rate, 1000, r, false);
  struct Case {
    uint64_t First;
    uint32_t Frames;
    double Clock;
    double When;
    uint32_t Skip;
  } const cases[] = {
      {1000, 441, 1.0, 1.05, 0},                     // the first sample a lead after the opening
      {1000 + Rate, 441, 1.5, 2.05, 0},              // a second later on the schedule
      {1000 + Rate, 4410, 2.05, 2.06, 441},          // 10 ms of it before the guard: cut
      {1000 + Rate, 441, 3.0, 2.05 + 441.0 / Rate, 441},  // all of it too late
  };
  for (const Case& c : cases) {
    const HeardSchedule::Placement p = s.Place(c.First, c.Frames, c.Clock);
    EXPECT_NEAR(p.When, c.When, 1e-9) << c.First << " at " << c.Clock;
    EXPECT_EQ(p.Skip, c.Skip) << c.First << " at " << c.Clock;
  }
}
}  // namespace

// After a pause or a replay the music goes on from another sample: it is heard a lead after the
// output's clock at that moment, the heard sample standing at it until then and running on with
// the clock afterwards; the clock of silence does the same with the host's time.
TEST(HeardSchedule, AReanchoredSampleIsHeardALeadAfterTheClock) {
  for (bool silent : {false, true}) {
    HeardSchedule s;
    OutputReading r;
    r.HostMs = 1000;
    r.ClockTime = 2.0;
    r.HasStamps = true;
    r.StampClock = 1.99;
    r.StampHostMs = 990;
    r.OpenedHostMs = 500;
    s.Open(44100, 0, r, silent);
    s.Heard(r);
    s.Reanchor(500000, r);
    EXPECT_EQ(s.Heard(r), 500000.0) << silent;
    OutputReading later = r;
    later.HostMs += 150;
    later.ClockTime += 0.15;
    later.StampClock += 0.15;
    later.StampHostMs += 150;
    // 0.15 s on, the lead of 0.05 s over: 0.1 s of music heard.
    const double expected = 500000 + 0.1 * 44100;
    EXPECT_NEAR(s.Heard(later), expected, 2) << silent;
  }
}
