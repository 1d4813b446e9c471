// effects/wide_kernels.h: the kernel sets for wider vector units (AVX2, AVX-512), one of which is chosen at start-up.
//
// The trail shortcut needs a byte-pair multiply-add, the computed tables a 16-bit multiply-high,
// the lookups a 256-entry byte permute, the grey light a byte spread across the register, the
// indexed light three such lookups (AVX-512) or gathers of 32-bit values (AVX2), the warp
// gathers; compilers do not find these in a plain loop. Each set is a record of entry points; an empty slot means the portable loop of
// effects/surface_ops.cpp or effects/warp.cpp does that pass for the set. Every entry point does
// the bulk of a pass and returns how much it did; the portable loop does the rest.
#pragma once
#include <cstddef>
#include <cstdint>

#include "effects/extent.h"
#include "effects/tables.h"
#include "effects/warp.h"

// Plain loops marked VectorClones are compiled once per vector unit (AVX-512, AVX2, the SSE2
// baseline); the dynamic linker picks the copy for the processor once, at load. Under
// ThreadSanitizer that choice would run before the sanitizer's own start: one copy there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VectorClones __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VectorClones
#endif

// The kernel sets, plainest first. Portable is the plain loops alone (with the vector unit the
// compiler was allowed, SIMD128 in the browser); Avx2 needs AVX2; Avx512 needs AVX-512 F, BW, VL
// and VBMI.
enum class KernelSet { Portable, Avx2, Avx512 };
inline constexpr KernelSet AllKernelSets[] = {KernelSet::Portable, KernelSet::Avx2, KernelSet::Avx512};

// "Portable", "Avx2", "Avx512".
const char* KernelSetName(KernelSet set);

// Whether this processor (and this build) can run the set; Portable always.
bool ProcessorHasKernelSet(KernelSet set);

// The best set the processor has: what the show uses.
KernelSet BestKernelSet();

struct WideKernels {
  // screen[j] := formula(work[j], screen[j]); only for a formula that TrailFormulaFitsWide.
  size_t (*CombineTrail)(uint8_t* screen, const uint8_t* work, size_t n, const TrailFormula& f) = nullptr;
  // d[j] := table[s[j]], the table looked up.
  size_t (*MapBytes)(uint8_t* d, const uint8_t* s, size_t n, const uint8_t* table) = nullptr;
  // d[j] := ApplyTableFormula(f, s[j]) for an exact formula.
  size_t (*MapBytesComputed)(uint8_t* d, const uint8_t* s, size_t n, const TableFormula& f) = nullptr;
  // Blue, green and red of 32-bit pixel i through their tables, the destination's fourth byte kept.
  size_t (*MapChannels)(uint8_t* d, const uint8_t* s, size_t pixels, const uint8_t* blue, const uint8_t* green,
                        const uint8_t* red) = nullptr;
  // The same through three exact formulas.
  size_t (*MapChannelsComputed)(uint8_t* d, const uint8_t* s, size_t pixels, const TableFormula& blue,
                                const TableFormula& green, const TableFormula& red) = nullptr;
  // Adds grey[i] (first looked up in table unless it is null) to blue, green and red of 32-bit
  // pixel i, each limited to 255.
  size_t (*AddGrey)(uint8_t* d, const uint8_t* grey, size_t pixels, const uint8_t* table) = nullptr;
  // The same with grey[i] first mapped through an exact formula.
  size_t (*AddGreyComputed)(uint8_t* d, const uint8_t* grey, size_t pixels, const TableFormula& f) = nullptr;
  // d := a with blue, green and red of b added to those of a, each limited to 255, the fourth
  // byte a's; d may be a itself.
  size_t (*AddColours)(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t pixels) = nullptr;
  // Adds the four bytes of light entry index[i] to 32-bit pixel i, each limited to 255; light
  // holds 256 entries of four bytes, the fourth bytes 0.
  size_t (*AddLight)(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light) = nullptr;
  // The warp's whole block fill (the same pixels as the portable fill), for an area that
  // WarpAreaFitsWide.
  void (*FillWarpBlocks)(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid) = nullptr;
};

// The entry points of each set (all empty for Portable, and for a set this build cannot make).
const WideKernels& KernelsOf(KernelSet set);

// The set the kernels use: BestKernelSet at start-up. Tests and benchmarks may choose another the
// processor has (UseKernelSet refuses one it lacks and returns false).
extern const WideKernels* ActiveKernels;
extern KernelSet ActiveKernelSet;
bool UseKernelSet(KernelSet set);

// Whether the trail formula fits the 16-bit multiply-add (weights at most 127, sums below 32768).
bool TrailFormulaFitsWide(const TrailFormula& f);

// Whether the sampled area's byte offsets fit the 32-bit offsets of a gather.
bool WarpAreaFitsWide(const WarpArea& area);

// The AVX-512 and AVX2 records, each from its own file and compiled for its unit alone.
extern const WideKernels Avx512Kernels;
extern const WideKernels Avx2Kernels;
