// effects/wide_kernels.h: 64-byte kernels for processors with AVX-512 (BW and VBMI), where a plain loop cannot use them.
//
// The trail shortcut needs a byte-pair multiply-add and the table maps a 256-entry byte lookup;
// compilers do not find either in a plain loop. Elsewhere the portable loops of
// effects/surface_ops.cpp run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "effects/tables.h"

// True when the processor has the instructions; the tests may clear it to run the portable loops.
extern bool WideKernelsEnabled;

// Whether the trail formula fits the 16-bit multiply-add (weights at most 127, sums below 32768).
bool TrailFormulaFitsWide(const TrailFormula& f);

// screen[j] := formula(work[j], screen[j]) for the first n - n % 64 bytes; returns how many it did.
size_t CombineTrailWide(uint8_t* screen, const uint8_t* work, size_t n, const TrailFormula& f);

// d[j] := table[s[j]] for the first n - n % 64 bytes; returns how many it did.
size_t MapBytesWide(uint8_t* d, const uint8_t* s, size_t n, const uint8_t* table);
