// effects/wide_kernels.h: kernels for processors with AVX-512 (F, BW, VL and VBMI), where a plain loop cannot use them.
//
// The trail shortcut needs a byte-pair multiply-add, the table maps a 256-entry byte lookup, the
// grey light a byte spread across the register, the indexed light and the warp gathers of
// 32-bit values; compilers do not find these in a plain loop. Elsewhere the portable loops of
// effects/surface_ops.cpp run.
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

// True when the processor has the instructions; the tests may clear it to run the portable loops.
extern bool WideKernelsEnabled;

// Whether the trail formula fits the 16-bit multiply-add (weights at most 127, sums below 32768).
bool TrailFormulaFitsWide(const TrailFormula& f);

// screen[j] := formula(work[j], screen[j]) for the first n - n % 64 bytes; returns how many it did.
size_t CombineTrailWide(uint8_t* screen, const uint8_t* work, size_t n, const TrailFormula& f);

// d[j] := table[s[j]] for the first n - n % 64 bytes; returns how many it did.
size_t MapBytesWide(uint8_t* d, const uint8_t* s, size_t n, const uint8_t* table);

// Adds grey[i] (first mapped through table unless table is null) to blue, green and red of 32-bit
// pixel i, each limited to 255, for the first pixels - pixels % 64 pixels; returns how many it did.
size_t AddGreyWide(uint8_t* d, const uint8_t* grey, size_t pixels, const uint8_t* table);

// Blue, green and red of 32-bit pixel i through their tables, the destination's fourth byte kept,
// for the first pixels - pixels % 16 pixels; returns how many it did.
size_t MapChannelsWide(uint8_t* d, const uint8_t* s, size_t pixels, const uint8_t* blue, const uint8_t* green,
                       const uint8_t* red);

// Adds the four bytes of light entry index[i] to 32-bit pixel i, each limited to 255, for the first
// pixels - pixels % 16 pixels; returns how many it did. light holds 256 entries of four bytes.
size_t AddLightWide(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light);

// Whether the sampled area's byte offsets fit the 32-bit offsets of a gather.
bool WarpAreaFitsWide(const WarpArea& area);

// The warp's block fill, eight pixels a line at a time with a masked gather: the same pixels as
// the portable fill of effects/warp.cpp.
void FillWarpBlocksWide(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid);
