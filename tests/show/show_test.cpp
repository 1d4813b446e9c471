// tests/show/show_test.cpp: the show as a whole in virtual time: entry, scene order, cues, closing, Escape, exits.
#include <gtest/gtest.h>

#include <map>

#include "tests/show/run_show.h"

namespace {
// The position after which each scene gives way (scene 14's first two loops: 20 and 21).
const std::map<int, int> LastPosition = {{1, 4},   {2, 5},   {3, 6},   {4, 7},   {5, 8},   {6, 9},  {7, 10},
                                         {8, 11},  {9, 12},  {10, 14}, {11, 15}, {12, 17}, {13, 19}};

// The whole show, once for all the tests that read it.
const ShowRun& WholeShow() {
  // A frame lasts 33.3 ms at 30 fps, less than a row. At 20 fps a frame of 50 ms could step over a
  // row, and the checks on single rows would miss it. The static runs the show on first use only.
  static const ShowRun run = RunShow({}, "fps=30 noframes");  // every 40 ms row is seen
  return run;
}
}  // namespace

TEST(Show, EscapeOnTheFirstFrameEndsWithTheFarewell) {
  ShowRun run = RunShow({}, "keys=esc@frame:1 noframes");
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_EQ(run.Trace.size(), 1u);
  EXPECT_EQ(run.Trace[0].Scene, 1);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the text.
  EXPECT_EQ(run.Output.rfind("..v32bit..........letsgo", 0), 0u) << run.Output;
  EXPECT_NE(run.Output.find("demo over."), std::string::npos);
}

TEST(Show, OneEscapeEndsTheShowAfterItsFrame) {
  ShowRun run = RunShow({}, "keys=esc@frame:40 noframes");
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_EQ(run.Trace.size(), 40u);
  // 27 is Escape; the frame that reads it is still completed and traced, so the trace has 40 lines
  // and not 39.
  EXPECT_EQ(run.Trace.back().Key, 27);
  // Another key waiting before the Escape costs one more frame.
  run = RunShow({}, "keys=a@frame:5,esc@frame:5 noframes");
  // One key is read a frame: frame 5 takes the 'a' and frame 6 the Escape.
  ASSERT_EQ(run.Trace.size(), 6u);
  EXPECT_EQ(run.Trace[4].Key, 'a');
}

TEST(Show, FatalErrorsExitWithOneAndTheirLine) {
  ShowRun run = RunShow({}, "noframes", "Dummy");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(LastLine(run.Output), "[Corvid]: Video mode not found (320x200x32)");
  // The trace stays empty because the show gives up before its first frame.
  EXPECT_TRUE(run.Trace.empty());
}

TEST(Show, DriverListStopsBeforeTheMode) {
  ShowRun run = RunShow({}, "noframes adapter=vga", "driverlist");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output,
            "\nCorvid-TC Driverlist:\nDrivername   Priority\nDummy        0\nVGA          500\n"
            "Colorcube    100\nGrayscale    100\nBW           100\n..v32bit..........letsgo\n");
  EXPECT_TRUE(run.Trace.empty());
}

TEST(Show, EntryTable) {
  struct Case {
    const char* start;
    int scene;
    int ticks;  // SceneTicks preset at entry
  };
  // Starts that begin scene 1 preset 360 ticks for each step: 3 gives 1080, 18 gives 6480 and -3
  // gives -1080. Starts that enter a later scene preset none. "$10" is hexadecimal, so it is 16
  // and enters scene 12.
  const Case cases[] = {{"0", 1, 0},     {"1", 1, 360},   {"2", 1, 720},   {"3", 1, 1080}, {"4", 1, 1440},
                        {"5", 2, 0},     {"13", 10, 0},   {"14", 10, 0},   {"17", 13, 0},  {"18", 1, 6480},
                        {"99", 14, 0},   {"-3", 1, -1080}, {"$10", 12, 0}};
  for (const Case& c : cases) {
    // The start is the third parameter, so two others have to stand before it.
    ShowRun run = RunShow({"32", "x", c.start}, "keys=esc@frame:2 noframes");
    ASSERT_EQ(run.Trace.size(), 2u) << c.start;
    EXPECT_EQ(run.Trace[0].Scene, c.scene) << c.start;
    // One frame of virtual time (1/60 s) is a tick or two past the preset.
    EXPECT_GE(run.Trace[0].T, c.ticks) << c.start;
    EXPECT_LE(run.Trace[0].T, c.ticks + 2) << c.start;
  }
}

TEST(Show, AStartPastEveryScenesEndFlashesThroughThemAll) {
  ShowRun run = RunShow({"32", "x", "18"}, "keys=esc@frame:16 noframes");
  ASSERT_GE(run.Trace.size(), 13u);
  // Each scene gets a single frame, so frame n belongs to scene n. The size check above keeps the
  // index inside the trace.
  for (int scene = 1; scene <= 13; ++scene) EXPECT_EQ(run.Trace[scene - 1].Scene, scene);
}

TEST(Show, ScenesFollowTheMusicPosition) {
  const ShowRun& run = WholeShow();
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_GT(run.Trace.size(), 1000u);
  int scene = 1;
  for (size_t i = 0; i + 1 < run.Trace.size(); ++i) {
    const TraceFrame &a = run.Trace[i], &b = run.Trace[i + 1];
    ASSERT_GE(b.Scene, a.Scene);
    if (a.Scene < 14) {
      // A scene may go on while its frame ends at or before its last position: in scene 1 a frame
      // at position 4 can be followed by another, one at 5 must be the last. Scene 14 isn't in the
      // map, and at() would throw for it, so its loops are checked apart.
      const int last = LastPosition.at(a.Scene);
      if (b.Scene == a.Scene) EXPECT_LE(a.Pos, last) << "frame " << i;
      else EXPECT_GT(a.Pos, last) << "frame " << i;
    } else if (a.Loop != b.Loop) {
      // Loop 1 gives way past position 20 and loop 2 past 21.
      EXPECT_GT(a.Pos, a.Loop == 1 ? 20 : 21) << "frame " << i;
    }
    if (b.Scene != scene) {
      EXPECT_EQ(b.Scene, scene + 1) << "no scene may be skipped in a normal run";
      scene = b.Scene;
    }
  }
  EXPECT_EQ(scene, 14);
}

TEST(Show, CuesFollowTheRows) {
  // A pass reads the music as the frame before it left it: in virtual time nothing moves inside a pass.
  const ShowRun& run = WholeShow();
  // credits is indexed by the credit's number, 1 to 3. The counters show at the end that each cue
  // really occurred.
  int credits[4] = {}, strobes = 0, darks = 0, restarts = 0, doubles = 0;
  bool strobeSeen = false;
  std::string lastStrobe;
  for (size_t i = 1; i < run.Trace.size(); ++i) {
    const TraceFrame &prev = run.Trace[i - 1], &fr = run.Trace[i];
    if (prev.Scene != fr.Scene || prev.Loop != fr.Loop) continue;  // a scene's first pass reads fresh counters
    if (fr.Scene == 1) {
      // Credits show on rows 15 to 32 of positions 2 to 4, and the number is the position less
      // one: position 3 shows credit2.
      const bool want = prev.Pos >= 2 && prev.Pos <= 4 && prev.Row > 14 && prev.Row < 33;
      EXPECT_EQ(fr.Note, want ? "credit" + std::to_string(prev.Pos - 1) : "") << "frame " << i;
      if (want) ++credits[prev.Pos - 1];
    }
    if (fr.Scene == 2) {
      // From tick 328 on, scene 2 shows two pictures in a pass; the tick is the one the frame
      // before ended with.
      EXPECT_EQ(fr.Shows, prev.T >= 328 ? 2 : 1) << "frame " << i << " t " << prev.T;
      doubles += fr.Shows == 2;
    }
    if (fr.Scene == 3) {
      EXPECT_EQ(fr.Note == "restart", prev.Row == 65) << "frame " << i;
      restarts += fr.Note == "restart";
    }
    if (fr.Scene == 7 && !fr.Note.empty()) {
      EXPECT_GE(prev.Row, 120);
      if (!strobeSeen) {
        EXPECT_EQ(fr.Note, "strobe=0.300") << "the strobe starts dark";
      } else {
        // Exactly one of two successive strobe notes must be the dark one, so the values
        // alternate. Frames without a note are left out and don't break the sequence.
        EXPECT_NE(fr.Note == "strobe=0.300", lastStrobe == "strobe=0.300") << "frame " << i;
      }
      strobeSeen = true;
      lastStrobe = fr.Note;
      ++strobes;
    }
    if (fr.Scene == 11) {
      // Rows 2, 5, 8 and so on are dark, every third one.
      EXPECT_EQ(fr.Note == "dark", prev.Row % 3 == 2) << "frame " << i;
      darks += fr.Note == "dark";
    }
    if (fr.Scene == 12) {
      EXPECT_EQ(fr.Note, "") << "a normal run reaches 16 before scene 12";
    }
  }
  // The checks in the loop also hold for a cue that never comes, so these counts are what proves
  // the cues were seen.
  EXPECT_GT(credits[1], 0);
  EXPECT_GT(credits[2], 0);
  EXPECT_GT(credits[3], 0);
  EXPECT_GT(doubles, 0);
  EXPECT_GT(restarts, 0);
  // At least three strobes are needed to see the change in both directions, from dark and back to
  // it.
  EXPECT_GT(strobes, 2);
  EXPECT_GT(darks, 0);
}

TEST(Show, TheClosingLasts361Ticks) {
  const ShowRun& run = WholeShow();
  ASSERT_GE(run.Trace.size(), 2u);
  const TraceFrame &last = run.Trace.back(), &before = run.Trace[run.Trace.size() - 2];
  EXPECT_EQ(last.Scene, 14);
  EXPECT_EQ(last.Loop, 3);
  // The show ends with the first frame whose count is past 360. A frame covers several ticks at 30
  // fps, so the last count may lie beyond 361, and the frame before has to be at 360 or less.
  EXPECT_GT(last.F, 360);
  EXPECT_LE(before.F, 360);
  EXPECT_NE(run.Output.find("demo over."), std::string::npos);
}

TEST(Show, DecayHoldsWhileTheMusicHasNotReachedSixteen) {
  ShowRun run = RunShow({"32", "x", "16"}, "keys=esc@frame:30 noframes");
  ASSERT_FALSE(run.Trace.empty());
  EXPECT_EQ(run.Trace[0].Scene, 12);
  for (size_t i = 1; i < run.Trace.size(); ++i) {
    const TraceFrame &prev = run.Trace[i - 1], &fr = run.Trace[i];
    // Starting at 16 enters scene 12 at once, while the traced position can still be lower. Until
    // the frame before has ended at 16 or later, each frame must carry the note.
    EXPECT_EQ(fr.Note == "decay", prev.Pos < 16) << "frame " << i;
    if (fr.Note == "decay") {
      // The trace is taken at the frame's end, so a tick or two may have passed since f was set
      // back.
      EXPECT_LE(fr.F, 2) << "f is held at 0";
    }
  }
}
