// tests/support/kernel_sets.h: the one fixture that runs a suite's cases once on every kernel set, and the portable set to check the others against.
#pragma once
#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "gfx/kernel_set.h"

// A test run once per kernel set. A set the processor lacks is skipped with the reason, so the
// log shows which sets ran; the set in use is put back afterwards. Each test binary instantiates
// it once with INSTANTIATE_FOR_EVERY_KERNEL_SET, which runs its TEST_P cases of every file.
class EveryKernelSet : public ::testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    saved_ = ActiveKernelSet;
    if (!UseKernelSet(GetParam()))
      GTEST_SKIP() << "this processor lacks the " << KernelSetName(GetParam()) << " kernel set";
  }
  void TearDown() override { UseKernelSet(saved_); }

  // Runs fn on the Portable set, the one every other set must give the same bytes as, and comes
  // back to the set of the run.
  template <typename Fn>
  void OnPortable(Fn fn) {
    UseKernelSet(KernelSet::Portable);
    fn();
    UseKernelSet(GetParam());
  }

 private:
  KernelSet saved_ = KernelSet::Portable;
};

// The set the probe must choose on the processor a run is emulated on (tests/CMakeLists.txt:
// Portable on a baseline x86-64 processor, Avx2 on an AVX2 one), null on the real one.
inline const char* ExpectedKernelSet() { return std::getenv("CORVID_EXPECTED_KERNEL_SET"); }

// The set's name in the test log instead of its bytes.
inline void PrintTo(KernelSet set, std::ostream* out) { *out << KernelSetName(set); }

inline std::string KernelSetParamName(const ::testing::TestParamInfo<KernelSet>& info) {
  return KernelSetName(info.param);
}

#define INSTANTIATE_FOR_EVERY_KERNEL_SET(Suite) \
  INSTANTIATE_TEST_SUITE_P(Kernels, Suite, ::testing::ValuesIn(AllKernelSets), KernelSetParamName)
