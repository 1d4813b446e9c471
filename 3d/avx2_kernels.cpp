// 3d/avx2_kernels.cpp: the AVX2 set of the 3D room: the balls' rows eight pixels a step; the renderer's passes and the fountain are the plain loops.
#include "3d/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// The rows' pixels eight at a time, as the SSE2 loop below does four: rows of count pixels,
// each picture row sourceStride bytes on from the one before, each destination row
// destStride; how many pixels of each row it did.
__attribute__((target("avx2"))) int32_t AddBallRowsEights(uint8_t* dst, size_t destStride, const uint8_t* src,
                                                        size_t sourceStride, int32_t rows, int32_t count,
                                                        uint8_t d) {
  const __m256i dim = _mm256_set1_epi32(d);
  const __m256i firstByte = _mm256_set1_epi32(0xFF);
  const int32_t eights = count / 8 * 8;
  for (int32_t r = 0; r < rows; ++r, dst += destStride, src += sourceStride) {
    for (int32_t i = 0; i < eights; i += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
      __m256i g = _mm256_subs_epu8(_mm256_and_si256(s, firstByte), dim);
      g = _mm256_or_si256(g, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(g, 16)));
      __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * i);
      _mm256_storeu_si256(out, _mm256_adds_epu8(_mm256_loadu_si256(out), g));
    }
  }
  return eights;
}

// The rest of each row (fewer than eight pixels) by the plain loop.
void AddBallRowsAvx2(uint8_t* dst, size_t destStride, const uint8_t* src, size_t sourceStride, int32_t rows,
                     int32_t count, uint8_t d) {
  const int32_t done = AddBallRowsEights(dst, destStride, src, sourceStride, rows, count, d);
  if (done < count) AddBallRowsPortable(dst + 4 * done, destStride, src + 4 * done, sourceStride, rows, count - done, d);
}

}  // namespace

const SceneKernels Avx2SceneKernels = {
    .VertexPass = VertexPassPortable,
    .FrontFaces = FrontFacesPortable,
    .AddBallRows = AddBallRowsAvx2,
    .BallFountain = BallFountainPortable,
};

#endif
