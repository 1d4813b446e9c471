// 3d/passes.h: the renderer's vertex and face passes over one mesh, and the tables they fill for the mesh's edges.
#pragma once
#include <cstdint>

#include "3d/edges.h"
#include "3d/glow.h"
#include "3d/math.h"
#include "3d/scene3d.h"
#include "3d/view.h"
#include "gfx/surface.h"

// What a renderer keeps while it draws a mesh: the vertices' line ends, the edge list, the front
// faces of a chunk.
struct MeshTables {
  static constexpr uint32_t FaceChunk = 256;
  VertexEnds Ends;
  EdgeList Edges;
  FaceRecord Front[FaceChunk + 8] = {};
};

// Every vertex into camera space and onto the screen, by the kernel set in use.
void VertexPass(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends);

// The mesh's front faces (by the kernel set in use) and their visible edges, drawn as lines of
// glow dots with the shares once (an edge drawn once) and twice (an edge two faces share).
void FacePass(const MeshRecord& mesh, Surface& target, const GlowShares& once, const GlowShares& twice,
              MeshTables& tables);

// (xa − xb)(yc − yb) − (xc − xb)(ya − yb) < 0, in wrapping 32-bit integer arithmetic.
bool IsBackFace(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc);
