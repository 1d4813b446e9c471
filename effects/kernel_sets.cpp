// effects/kernel_sets.cpp: which kernel sets this processor has, and the one chosen at start-up.
#include "effects/wide_kernels.h"

namespace {

bool ProcessorHas(KernelSet set) {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  switch (set) {
    case KernelSet::Portable:
      return true;
    case KernelSet::Avx2:
      return __builtin_cpu_supports("avx2");
    case KernelSet::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  }
  return false;
#else
  return set == KernelSet::Portable;
#endif
}

const WideKernels NoKernels{};

}  // namespace

const char* KernelSetName(KernelSet set) {
  switch (set) {
    case KernelSet::Portable:
      return "Portable";
    case KernelSet::Avx2:
      return "Avx2";
    case KernelSet::Avx512:
      return "Avx512";
  }
  return "?";
}

bool ProcessorHasKernelSet(KernelSet set) { return ProcessorHas(set); }

KernelSet BestKernelSet() {
  if (ProcessorHas(KernelSet::Avx512)) return KernelSet::Avx512;
  if (ProcessorHas(KernelSet::Avx2)) return KernelSet::Avx2;
  return KernelSet::Portable;
}

const WideKernels& KernelsOf(KernelSet set) {
  switch (set) {
    case KernelSet::Avx2:
      return Avx2Kernels;
    case KernelSet::Avx512:
      return Avx512Kernels;
    case KernelSet::Portable:
      break;
  }
  return NoKernels;
}

// The portable loops until the start-up choice below has run (constant-initialised, so that a
// pass run by another unit's start-up is still sound).
KernelSet ActiveKernelSet = KernelSet::Portable;
const WideKernels* ActiveKernels = &NoKernels;

bool UseKernelSet(KernelSet set) {
  if (!ProcessorHas(set)) return false;
  ActiveKernelSet = set;
  ActiveKernels = &KernelsOf(set);
  return true;
}

namespace {
const bool ChosenAtStartUp = UseKernelSet(BestKernelSet());
}  // namespace

bool TrailFormulaFitsWide(const TrailFormula& f) {
  return f.Exact && f.NewWeight <= 127 && f.OldWeight <= 127 && (f.NewWeight + f.OldWeight) * 255 + f.Bias <= 32767;
}

bool WarpAreaFitsWide(const WarpArea& area) { return uint64_t(area.Lines) * area.Pitch <= uint64_t(INT32_MAX); }
