// 3d/scene3d.cpp: the counts a mesh's blocks can be trusted with, and releasing a scene.
#include "3d/scene3d.h"

#include <algorithm>

namespace {
uint32_t StoredCount(const MemoryBlock& block) {
  if (block.Size < 2) return 0;
  return uint32_t(block.Data[0]) | uint32_t(block.Data[1]) << 8;
}
}  // namespace

uint32_t MeshVertexCount(const MeshRecord& mesh) {
  uint32_t n = StoredCount(mesh.VertexBlock);
  if (n == 0) return 0;
  return std::min({n, (mesh.VertexBlock.Size - 2) / 12, mesh.ViewBuffer.Size / 24});
}

uint32_t MeshFaceCount(const MeshRecord& mesh) {
  uint32_t n = StoredCount(mesh.FaceBlock);
  if (n == 0) return 0;
  return std::min(n, (mesh.FaceBlock.Size - 2) / 8);
}

void ReleaseScene3D(Scene3D& scene) {
  for (MeshRecord& mesh : scene.Meshes) {
    FreeBlock(mesh.ViewBuffer);
    FreeBlock(mesh.FaceBlock);
    FreeBlock(mesh.VertexBlock);
    mesh.MeshName.clear();
  }
  scene.MeshCount = 0;
  scene.FrameCount = 0;
  scene.RollOffset = 0.0f;
}
