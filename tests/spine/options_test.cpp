// tests/spine/options_test.cpp: the CORVID option words, the environment look-up and the log file name.
#include <gtest/gtest.h>

#include "gfx/options.h"
#include "tests/support/support.h"

// Sets the CORVID variable through ScopedEnv and checks what HasOption, EnvironmentValue and
// DataUnitStartup make of it, from unset to overlong.
TEST(Options, UnsetVariableHasNoWords) {
  ScopedEnv env("CORVID", nullptr);
  EXPECT_FALSE(HasOption("VGA"));
  EXPECT_FALSE(HasOption("LOADEROUTPUT"));
  EXPECT_EQ(EnvironmentValue("CORVID"), "");
}

TEST(Options, SubstringTestIgnoresLetterCaseOnBothSides) {
  ScopedEnv env("CORVID", "vga,BWDITHER");
  struct Case { const char* word; bool found; };
  // The search runs over the whole value, not word by word: "a,b" matches across the comma of
  // "vga,BWDITHER".
  const Case cases[] = {
      {"VGA", true}, {"vga", true}, {"BW", true}, {"bwdither", true}, {"BWDITHER", true},
      {"COLDITHER", false}, {"VESA20", false}, {"a,b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HasOption(c.word), c.found) << c.word;
}

TEST(Options, OnlyTheWholeVariableNameMatches) {
  ScopedEnv other("CORVIDX", "VGA");
  ScopedEnv env("CORVID", nullptr);
  EXPECT_FALSE(HasOption("VGA"));
  EXPECT_EQ(EnvironmentValue("corvidx"), "VGA");  // the requested name is upper-cased
}

TEST(Options, ValueIsCutTo255Characters) {
  // VGA starts at offset 400, past the cut, so finding it would mean the search saw the uncut
  // value.
  std::string longValue(400, 'a');
  longValue += "VGA";
  ScopedEnv env("CORVID", longValue.c_str());
  EXPECT_EQ(EnvironmentValue("CORVID").size(), 255u);
  EXPECT_FALSE(HasOption("VGA"));
}

TEST(Options, LoaderOutputInAnyCaseSetsTheLogName) {
  {
    ScopedEnv env("CORVID", nullptr);
    LogFileName = "NUL";
    DataUnitStartup();
    EXPECT_EQ(LogFileName, "NUL");
  }
  {
    ScopedEnv env("CORVID", "loaderoutput");
    DataUnitStartup();
    EXPECT_EQ(LogFileName, "loader.out");
  }
  // LogFileName outlives the test, so the name set by the second block is replaced here.
  LogFileName = "NUL";
}
