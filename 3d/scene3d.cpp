// 3d/scene3d.cpp: the counts a mesh's blocks can be trusted with, and releasing a scene.
#include "3d/scene3d.h"

#include <algorithm>

#include "3d/bytes.h"

namespace {
// Reads the count stored at the front of a vertex or face block, which the functions below cut to
// the whole records present, and empties a scene.
uint32_t StoredCount(const MemoryBlock& block) { return block.Size < 2 ? 0 : ReadU16LE(block.Data); }
}  // namespace

uint32_t VerticesInBlock(const MemoryBlock& vertexBlock) {
  const uint32_t n = StoredCount(vertexBlock);
  // The zero test also keeps Size − 2 from wrapping on a tiny block. A count of 100 in 62 bytes
  // gives 5.
  return n == 0 ? 0 : std::min(n, (vertexBlock.Size - 2) / 12);
}

uint32_t MeshVertexCount(const MeshRecord& mesh) {
  return std::min(VerticesInBlock(mesh.VertexBlock), mesh.ViewBuffer.Size / 24);
}

uint32_t MeshFaceCount(const MeshRecord& mesh) {
  uint32_t n = StoredCount(mesh.FaceBlock);
  if (n == 0) return 0;
  return std::min(n, (mesh.FaceBlock.Size - 2) / 8);
}

void ReleaseScene3D(Scene3D& scene) {
  // Covers every slot, not just those up to MeshCount.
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
