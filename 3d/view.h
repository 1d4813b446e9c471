// 3d/view.h: what the renderer's passes hand on: the view buffer's entries, the vertices' line ends, the face records.
#pragma once
#include <cstdint>
#include <cstring>

#include "3d/bytes.h"
#include "3d/math.h"
#include "3d/scene3d.h"

constexpr double FocalFactor = 256.0;
constexpr float NearPlane = 1.0f;

// One vertex in a mesh's ViewBuffer.
struct ViewEntry {
  float X, Y, Z;         // camera space
  int32_t ScreenX;       // round(256 x / z) + 160
  int32_t ScreenY;       // round(256 y / z) + 100
  int32_t Depth;         // round(z), kept but not used for drawing
};
static_assert(sizeof(ViewEntry) == 24);

inline ViewEntry LoadEntry(const MeshRecord& mesh, uint32_t j) {
  ViewEntry e;
  std::memcpy(&e, mesh.ViewBuffer.Data + 24 * size_t(j), sizeof e);
  return e;
}

inline Vec3 LoadVertex(const MeshRecord& mesh, uint32_t j) {
  const uint8_t* p = mesh.VertexBlock.Data + 2 + 12 * size_t(j);
  return Vec3{ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8)};
}

// The window a line's ends must lie in to be drawn without a clip: 1 … Right, 1 … Bottom.
struct Window {
  int32_t Right, Bottom;
};

// Where ClipNear puts a vertex in front of the near plane, rounded: the end point of each of
// its edges that needs no cut, worked out once per vertex for the mesh being drawn; and
// whether that end lies inside the window (0 for a vertex on or behind the plane). Vertex
// numbers are 16-bit.
struct LineEnd {
  int32_t X, Y;
};
struct VertexEnds {
  LineEnd End[65536] = {};
  uint8_t Inside[65536] = {};
};

// A face record as the mesh holds it: vertices a, b, c and the edge flags.
struct FaceRecord {
  uint16_t A, B, C, Flags;
};
static_assert(sizeof(FaceRecord) == 8);

inline FaceRecord LoadFace(const MeshRecord& mesh, uint32_t i) {
  const uint8_t* f = mesh.FaceBlock.Data + 2 + 8 * size_t(i);
  return FaceRecord{ReadU16LE(f), ReadU16LE(f + 2), ReadU16LE(f + 4), ReadU16LE(f + 6)};
}
