// effects/kernels.h: the effects' record of entry points, one filled record per kernel set, and the plain loops the wider sets finish with.
//
// Each entry does its whole pass. The Portable record holds the plain loops
// (effects/portable_kernels.cpp); the AVX2 and AVX-512 records (each from its own file, compiled
// for its unit alone) do the bulk of a pass with the instructions a plain loop does not get
// from the compiler (the trail's byte-pair multiply-add, the computed tables' 16-bit
// multiply-high, the 256-entry byte permute, the grey light's byte spread, the warp's gathers)
// and hand what is left to the Portable entry. Each set decides for itself which of its loops
// fits a pass (a table computed from its formula or looked up).
#pragma once
#include <cstddef>
#include <cstdint>

#include "effects/extent.h"
#include "effects/tables.h"
#include "effects/warp.h"
#include "gfx/kernel_set.h"

// Plain loops marked VectorClones are compiled once per vector unit (AVX-512, AVX2, the SSE2
// baseline); the dynamic linker picks the copy for the processor once, at load. Only on leaf
// loops, never on a function that calls a set's entries. Under ThreadSanitizer that choice would
// run before the sanitizer's own start: one copy there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VectorClones __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VectorClones
#endif

struct EffectKernels {
  // screen[j] := TrailTable[work[j] × 256 + screen[j]], computed by TrailShortcut where it is exact.
  void (*CombineTrail)(uint8_t* screen, const uint8_t* work, size_t n);
  // d[j] := table[s[j]].
  void (*MapBytes)(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table);
  // Blue, green and red of 32-bit pixel i through their tables, the destination's fourth byte kept.
  void (*MapChannels)(uint8_t* d, const uint8_t* s, size_t pixels, const ByteTable& blue, const ByteTable& green,
                      const ByteTable& red);
  // d := a with blue, green and red of b added to those of a, each limited to 255, the fourth
  // byte a's; d may be a itself.
  void (*AddColours)(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t pixels);
  // Adds the four bytes of light entry index[i] to 32-bit pixel i, each limited to 255; light
  // holds 256 entries of four bytes, the fourth bytes 0.
  void (*AddLight)(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light);
  // Adds grey[i] to blue, green and red of 32-bit pixel i, each limited to 255.
  void (*AddGrey)(uint8_t* d, const uint8_t* grey, size_t pixels);
  // The same with grey[i] first mapped through the ramp.
  void (*AddMappedGrey)(uint8_t* d, const uint8_t* grey, size_t pixels, const ByteTable& ramp);
  // The warp's whole block fill from the area the source gives.
  void (*FillWarpBlocks)(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid);
};

extern const EffectKernels PortableEffectKernels;
extern const EffectKernels Avx2EffectKernels;    // x86-64 builds only
extern const EffectKernels Avx512EffectKernels;  // x86-64 builds only
extern const KernelRecords<EffectKernels> EffectKernelSets;

// d[j] := table[s[j]] looked up, never computed: the AVX-512 set's rest, which so never pays
// for the search of a table's formula.
void LookUpBytes(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table);

// Whether the trail formula fits the 16-bit multiply-add (weights at most 127, sums below 32768).
bool TrailFormulaFits16Bits(const TrailFormula& f);

// Whether the sampled area's byte offsets fit the 32-bit offsets of a gather.
bool WarpAreaFitsGathers(const WarpArea& area);

// A wider set's whole pass from its own loop, which does the bulk and returns how much it did
// (bytes or pixels), and the Portable entry for the rest.
template <size_t (*Bulk)(uint8_t*, const uint8_t*, size_t, const TrailFormula&)>
void CombineTrailWith(uint8_t* screen, const uint8_t* work, size_t n) {
  const TrailFormula f = TrailShortcut;
  const size_t j = TrailFormulaFits16Bits(f) ? Bulk(screen, work, n, f) : 0;
  PortableEffectKernels.CombineTrail(screen + j, work + j, n - j);
}
template <size_t (*Bulk)(uint8_t*, const uint8_t*, const uint8_t*, size_t)>
void AddColoursWith(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t pixels) {
  const size_t i = Bulk(d, a, b, pixels);
  PortableEffectKernels.AddColours(d + 4 * i, a + 4 * i, b + 4 * i, pixels - i);
}
template <size_t (*Bulk)(uint8_t*, const uint8_t*, size_t, const uint8_t*)>
void AddLightWith(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light) {
  const size_t i = Bulk(d, index, pixels, light);
  PortableEffectKernels.AddLight(d + 4 * i, index + i, pixels - i, light);
}
// The grey light's loop takes a table to look the grey up in first, here none.
template <size_t (*Bulk)(uint8_t*, const uint8_t*, size_t, const uint8_t*)>
void AddGreyWith(uint8_t* d, const uint8_t* grey, size_t pixels) {
  const size_t i = Bulk(d, grey, pixels, nullptr);
  PortableEffectKernels.AddGrey(d + 4 * i, grey + i, pixels - i);
}
// A fill that gathers: the Portable one for an area whose offsets do not fit a gather's.
template <void (*Fill)(uint8_t*, uint32_t, const WarpArea&, const WarpGrid&)>
void FillWarpBlocksWith(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid) {
  if (WarpAreaFitsGathers(area)) Fill(pixels, pitch, area, grid);
  else PortableEffectKernels.FillWarpBlocks(pixels, pitch, area, grid);
}
