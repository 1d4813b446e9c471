// effects/kernel_sets.cpp: the effects' records by kernel set, and the fits the wider sets ask about.
#include "effects/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
const KernelRecords<EffectKernels> EffectKernelSets{PortableEffectKernels, Avx2EffectKernels, Avx512EffectKernels};
#else
const KernelRecords<EffectKernels> EffectKernelSets{PortableEffectKernels, PortableEffectKernels, PortableEffectKernels};
#endif

bool TrailFormulaFits16Bits(const TrailFormula& f) {
  return f.Exact && f.NewWeight <= 127 && f.OldWeight <= 127 && (f.NewWeight + f.OldWeight) * 255 + f.Bias <= 32767;
}

bool WarpAreaFitsGathers(const WarpArea& area) { return uint64_t(area.Lines) * area.Pitch <= uint64_t(INT32_MAX); }
