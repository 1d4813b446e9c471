// gfx/kernel_set.h: the kernel sets (the vector units the effects' and the 3D loops are written for), the one processor probe and the one set in use.
//
// Each room that has loops of its own for a vector unit keeps one record of entry points per set
// (KernelRecords below): Portable's filled with the plain loops, every other set's with its own
// loops where it has them and the plain ones elsewhere. Every pass calls the entry of the set in
// use, chosen once by the start-up table; nothing asks the processor on the way.
#pragma once

// The sets, plainest first. Portable is the plain loops alone (with the vector unit the compiler
// was allowed: SSE2 on x86-64, SIMD128 in the browser); Avx2 needs AVX2; Avx512 needs AVX-512 F,
// BW, VL and VBMI.
enum class KernelSet { Portable, Avx2, Avx512 };
inline constexpr KernelSet AllKernelSets[] = {KernelSet::Portable, KernelSet::Avx2, KernelSet::Avx512};

// "Portable", "Avx2", "Avx512".
const char* KernelSetName(KernelSet set);

// Whether this processor (and this build) can run the set; Portable always.
bool ProcessorHasKernelSet(KernelSet set);

// The best set the processor has.
KernelSet BestKernelSet();

// The set every pass uses: Portable until the start-up table chooses, so that tests and
// benchmarks without the start-up run sound loops. UseKernelSet refuses a set the processor
// lacks (and returns false); tests and benchmarks may choose any other.
extern KernelSet ActiveKernelSet;
bool UseKernelSet(KernelSet set);

// The start-up table's entry: the best set the processor has.
void ChooseKernelSet();

// A room's records, one per set, and the one of the set in use.
template <typename Record>
struct KernelRecords {
  const Record& Portable;
  const Record& Avx2;
  const Record& Avx512;

  const Record& Of(KernelSet set) const {
    return set == KernelSet::Avx512 ? Avx512 : set == KernelSet::Avx2 ? Avx2 : Portable;
  }
  const Record& Active() const { return Of(ActiveKernelSet); }
};
