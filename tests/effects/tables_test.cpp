// tests/effects/tables_test.cpp: the trail table and the scale and ramp tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "effects/reference.h"
#include "effects/tables.h"

TEST(TrailTable, ShowBlendOfSixtyPercent) {
  BuildTrailTable(0.6f);
  struct Case {
    int New, Old, Expected;
  };
  const Case cases[] = {{255, 0, 153}, {0, 255, 102}, {100, 200, 140}, {1, 0, 1},
                        {0, 1, 0},     {3, 1, 2},     {128, 128, 128}, {255, 255, 255}};
  for (const Case& c : cases)
    EXPECT_EQ(TrailTable[c.New * 256 + c.Old], c.Expected) << "new " << c.New << " old " << c.Old;
  EXPECT_TRUE(TrailShortcut.Exact) << "the show's blend should be computed, not looked up";
}

TEST(TrailTable, HalvesGoToEvenAndTheShortcutIsRefusedWhenItWouldDiffer) {
  BuildTrailTable(0.5f);
  EXPECT_EQ(TrailTable[1 * 256 + 0], 0);  // 0.5
  EXPECT_EQ(TrailTable[3 * 256 + 0], 2);  // 1.5
  EXPECT_EQ(TrailTable[5 * 256 + 0], 2);  // 2.5
  EXPECT_FALSE(TrailShortcut.Exact);      // (n + o + 1) div 2 rounds the halves up
  BuildTrailTable(0.6f);
}

TEST(TrailTable, FactorsOutsideZeroToOneStayInByteRange) {
  BuildTrailTable(-1.0f);  // 2o − n
  EXPECT_EQ(TrailTable[255 * 256 + 0], 0);
  EXPECT_EQ(TrailTable[0 * 256 + 255], 255);
  BuildTrailTable(0.6f);
}

TEST(ScaleTable, FactorsAtAndAroundOne) {
  EXPECT_EQ(BuildScaleTable(0.3f)[15], 5) << "15 × 0.3f lies just above 4.5";
  const ByteTable one = BuildScaleTable(1.0f), zero = BuildScaleTable(0.0f), twice = BuildScaleTable(2.0f);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(one[i], i);
    EXPECT_EQ(zero[i], 0);
    EXPECT_EQ(twice[i], i < 128 ? 2 * i : 255) << i;
  }
  EXPECT_EQ(twice[100], 200);
}

TEST(ScaleTable, NegativeAndUndefinedFactorsGiveBlack) {
  for (float k : {-0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const ByteTable t = BuildScaleTable(k);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 0) << "k " << k << " entry " << i;
  }
}

TEST(ScaleTable, LargeFactorsClipAt255) {
  const ByteTable t = BuildScaleTable(std::numeric_limits<float>::infinity());
  EXPECT_EQ(t[0], 0);  // 0 × infinity is undefined: black
  EXPECT_EQ(t[1], 255);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(BuildScaleTable(1.5f)[3], 4) << "4.5 rounds to even";
}

TEST(RampTable, EndsAndFlatRamp) {
  struct Case {
    int A, B, Index, Expected;
  };
  const Case cases[] = {{0, 255, 0, 0},     {0, 255, 255, 254}, {0, 255, 128, 127}, {128, 128, 0, 128},
                        {128, 128, 255, 128}, {255, 0, 0, 255},   {255, 0, 128, 127}, {255, 0, 255, 0},
                        {10, 20, 255, 19},  {20, 10, 255, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(BuildRampTable(c.A, c.B)[c.Index], c.Expected) << "(" << c.A << ", " << c.B << ")[" << c.Index << "]";
}

TEST(RampTable, EndsOutsideTheByteRangeAreLimited) {
  EXPECT_EQ(BuildRampTable(300, -20), BuildRampTable(255, 0));
  EXPECT_EQ(BuildRampTable(INT32_MIN, INT32_MAX), BuildRampTable(0, 255));
}

TEST(TableFormula, ScaleTablesRampsAndConstantsAreComputedEntryForEntry) {
  std::array<uint8_t, 256> identity{};
  for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  const ByteTable tables[] = {BuildScaleTable(0.7f),       BuildScaleTable(0.3f),       BuildScaleTable(0.96f),
                              BuildScaleTable(1.234f),     BuildScaleTable(2.0f),       BuildScaleTable(0.0f),
                              BuildRampTable(0, 255),      BuildRampTable(255, 0),      BuildRampTable(40, 200),
                              BuildRampTable(200, 30),     BuildRampTable(128, 128),    ByteTable(identity)};
  for (const ByteTable& t : tables) {
    ASSERT_TRUE(t.Formula().Exact) << "entry 1 " << int(t[1]) << ", entry 255 " << int(t[255]);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(ApplyTableFormula(t.Formula(), i), t[i]) << i;
  }
}

// Where a product lies exactly between two integers (0.5 × i for every odd i, 0.25 × i for
// i = 2 mod 4, 0.375 × 4) the table rounds to even: no multiplier gives that with halves up, one
// does with halves to even. A table with a form for halves up keeps it.
TEST(TableFormula, HalvesToEvenWhereTheTableRoundsSo) {
  for (float k : {0.5f, 0.25f, 0.75f, 0.375f, 45.0f / 90.0f, 0.125f}) {
    const ByteTable t = BuildScaleTable(k);
    ASSERT_TRUE(t.Formula().Exact) << k;
    EXPECT_TRUE(t.Formula().HalvesToEven) << k;
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(ApplyTableFormula(t.Formula(), i), t[i]) << k << " at " << i;
  }
  EXPECT_FALSE(BuildScaleTable(0.7f).Formula().HalvesToEven);
  EXPECT_FALSE(BuildScaleTable(1.234f).Formula().HalvesToEven);
  // Halves up on a table that rounds to even misses exactly the odd neighbours' halves.
  TableFormula up = BuildScaleTable(0.5f).Formula();
  up.HalvesToEven = false;
  up.Bias = 32768;
  EXPECT_EQ(ApplyTableFormula(up, 1), 1);
  EXPECT_EQ(ApplyTableFormula(up, 3), 2);
  EXPECT_EQ(BuildScaleTable(0.5f)[1], 0);
  EXPECT_EQ(BuildScaleTable(0.5f)[3], 2);
}

TEST(TableFormula, ATableWithoutTheFormIsLookedUp) {
  // Above 1 the product is rounded to single precision first: 5 × 1.7f becomes exactly 8.5 and
  // goes to 8, 15 × 1.7f becomes 25.5 and goes to 26.
  EXPECT_FALSE(BuildScaleTable(1.7f).Formula().Exact);
  std::array<uint8_t, 256> shuffled = BuildRampTable(0, 255).Entries();
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4));
  EXPECT_FALSE(ByteTable(shuffled).Formula().Exact);
  // One entry off its scale: the table still decides.
  std::array<uint8_t, 256> changed = BuildScaleTable(0.7f).Entries();
  changed[77] ^= 1;
  const ByteTable t(changed);
  if (t.Formula().Exact) {
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(ApplyTableFormula(t.Formula(), i), t[i]) << i;
  }
}

// The search's shortcut (the multiplier from the last sixteen entries first) finds a form exactly
// where the search through all bounds does, with the same shift: scale factors in fine steps
// below and above 1, the halves that have no form among them, and tables changed in one entry.
TEST(TableFormula, ShortcutFindsWhatTheFullSearchFinds) {
  std::vector<std::array<uint8_t, 256>> tables;
  for (int k = 0; k <= 4000; ++k) tables.push_back(BuildScaleTable(float(k) / 1000.0f).Entries());
  for (int k = 1; k <= 64; ++k) tables.push_back(BuildScaleTable(float(k) / 32.0f).Entries());
  std::mt19937 random(9);
  for (int j = 0; j < 500; ++j) {
    std::array<uint8_t, 256> changed = BuildScaleTable(float(random() % 3000) / 1000.0f).Entries();
    const uint32_t at = 1 + random() % 255;
    changed[at] = uint8_t(changed[at] + (random() % 2 ? 1 : -1));
    tables.push_back(changed);
  }
  int found = 0;
  for (const auto& entries : tables) {
    const TableFormula fast = FindTableFormula(entries), full = FindTableFormulaReference(entries);
    ASSERT_EQ(fast.Exact, full.Exact) << "entry 1 " << int(entries[1]) << ", entry 255 " << int(entries[255]);
    if (!fast.Exact) continue;
    ++found;
    EXPECT_EQ(fast.Shift, full.Shift);
    EXPECT_EQ(fast.HalvesToEven, full.HalvesToEven);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(ApplyTableFormula(fast, i), entries[i]) << i;
  }
  EXPECT_GT(found, 3000) << found << " with a form: the sweep is mostly scale tables that have one";
}
