// 3d/scene3d.h: Scene3D, a loaded 3D scene: meshes from the 3DS file, motion from the track file.
#pragma once
#include <cstdint>
#include <string>

#include "3d/math.h"
#include "gfx/block.h"

constexpr int MaxFrames = 401;
constexpr int MaxMeshes = 50;

// One frame of the camera path; also the 32-byte record of the track file.
struct CameraKey {
  Vec3 Eye;
  Vec3 Target;
  float Roll = 0.0f;  // degrees
  float Unused = 0.0f;
};

struct MeshRecord {
  std::string MeshName;               // name of the named object that owns the mesh
  Matrix4 FrameMatrices[MaxFrames];   // placement in each frame (track file); zero when absent
  MemoryBlock ViewBuffer;             // 24 bytes a vertex, written by the renderer each frame
  MemoryBlock FaceBlock;              // face-list payload: u16 count, then a, b, c, flags (u16)
  MemoryBlock VertexBlock;            // vertex-list payload: u16 count, then x, y, z (y and z exchanged)
  Matrix4 MeshMatrix;                 // local axes and origin (column 3)
};

struct Scene3D {
  CameraKey CameraTrack[MaxFrames];
  MeshRecord Meshes[MaxMeshes + 1];  // 1-based: Meshes[1 … MeshCount]
  float RollOffset = 0.0f;           // degrees added to every camera key's roll
  int32_t MeshCount = 0;
  int32_t FrameCount = 0;            // −1 after the 3DS file, the track's frame count after it
};

// The vertices and faces of a mesh that its blocks really hold: the stored count, cut to what
// the block (and, for vertices, the view buffer) has room for.
uint32_t VerticesInBlock(const MemoryBlock& vertexBlock);
uint32_t MeshVertexCount(const MeshRecord& mesh);
uint32_t MeshFaceCount(const MeshRecord& mesh);

// Releases the blocks of every mesh and empties the scene (tests and the fuzzers; the show
// keeps its scenes to the end).
void ReleaseScene3D(Scene3D& scene);
