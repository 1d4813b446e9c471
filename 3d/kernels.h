// 3d/kernels.h: the 3D room's record of entry points, one filled record per kernel set: the renderer's vertex and face passes, the balls' rows and the fountain.
//
// The Portable record holds the plain loops (3d/passes.cpp, 3d/balls.cpp); the AVX2 and AVX-512
// records (3d/avx2_kernels.cpp, 3d/avx512_kernels.cpp, each compiled for its unit alone) do
// what they can with their own loops and hand the rest to the Portable entries. All give the
// same bytes: the same double operations in the same order on every lane.
#pragma once
#include <cstddef>
#include <cstdint>

#include "3d/math.h"
#include "3d/scene3d.h"
#include "3d/view.h"
#include "gfx/kernel_set.h"
#include "gfx/surface.h"

struct SceneKernels {
  // Every vertex of the mesh, less origin, through m into camera space and onto the screen: its
  // view entry, and its line end where it lies in front of the near plane.
  void (*VertexPass)(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends);
  // The front faces among faces first … first + count − 1, in order: the ones whose vertices the
  // mesh has and that are not back faces. Room for count + 8.
  uint32_t (*FrontFaces)(const MeshRecord& mesh, uint32_t first, uint32_t count, FaceRecord* front);
  // rows rows of count picture pixels (sourceStride bytes apart) added to the destination's
  // (destStride apart): the first byte less d, saturating at 0, to bytes 0 … 2, saturating at 255.
  void (*AddBallRows)(uint8_t* dst, size_t destStride, const uint8_t* src, size_t sourceStride, int32_t rows,
                      int32_t count, uint8_t d);
  // The fountain's balls placed and drawn (BallFountain).
  void (*BallFountain)(Surface& dest, int32_t sceneTicks, int32_t freeTicks);
};

extern const SceneKernels PortableSceneKernels;
extern const SceneKernels Avx2SceneKernels;    // x86-64 builds only
extern const SceneKernels Avx512SceneKernels;  // x86-64 builds only
extern const KernelRecords<SceneKernels> SceneKernelSets;

// The plain loops, the Portable record's entries.
void VertexPassPortable(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends);
uint32_t FrontFacesPortable(const MeshRecord& mesh, uint32_t first, uint32_t count, FaceRecord* front);
void AddBallRowsPortable(uint8_t* dst, size_t destStride, const uint8_t* src, size_t sourceStride, int32_t rows,
                         int32_t count, uint8_t d);
void BallFountainPortable(Surface& dest, int32_t sceneTicks, int32_t freeTicks);
