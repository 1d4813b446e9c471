// gfx/kernel_set.cpp: which kernel sets this processor has, and the one in use.
#include "gfx/kernel_set.h"

// Tests the processor for each kernel set and keeps the choice in one global. Start-up passes the
// best supported set through the same checked setter other callers use, so a refused request
// leaves the current choice unchanged.
KernelSet ActiveKernelSet = KernelSet::Portable;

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

bool ProcessorHasKernelSet(KernelSet set) {
#if defined(__x86_64__) && defined(__GNUC__)
  // Fills in the processor data that the feature queries below read.
  __builtin_cpu_init();
  switch (set) {
    case KernelSet::Portable:
      return true;
    case KernelSet::Avx2:
      return __builtin_cpu_supports("avx2");
    case KernelSet::Avx512:
      // All four features are required: a processor with AVX2 and AVX-512 F but no VBMI gets Avx2.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  }
  return false;
#else
  return set == KernelSet::Portable;
#endif
}

KernelSet BestKernelSet() {
  if (ProcessorHasKernelSet(KernelSet::Avx512)) return KernelSet::Avx512;
  if (ProcessorHasKernelSet(KernelSet::Avx2)) return KernelSet::Avx2;
  return KernelSet::Portable;
}

bool UseKernelSet(KernelSet set) {
  if (!ProcessorHasKernelSet(set)) return false;
  ActiveKernelSet = set;
  return true;
}

void ChooseKernelSet() { UseKernelSet(BestKernelSet()); }
