// 3d/passes.cpp: the vertex pass (camera space, screen points, line ends) and the face pass (front faces, their edges listed and drawn) of one mesh.
#include "3d/passes.h"

#include <algorithm>

#include "3d/kernels.h"

namespace {
// Turns a mesh's vertices into screen data and its faces into drawn edges. The vertex pass fills
// the mesh's view buffer and the table of line ends; the face pass then tests faces on the stored
// screen points and draws from those line ends, so it must come second for the same mesh. Both
// passes go through the kernel set in use, and the portable versions here do the plain loops.
LineEnd ProjectEnd(float x, float y, float z) {
  // The offset is subtracted from, unlike in ViewEntry: x = 10, z = 128 gives 140 here and 180
  // there. Mirroring both axes about the centre is a half turn, which keeps a face's winding.
  return LineEnd{RoundCoordinate(float(160.0 - FocalFactor * x / z)),
                 RoundCoordinate(float(100.0 - FocalFactor * y / z))};
}

// One vertex: into camera space, onto the screen, and its line end when in front of the plane.
inline void VertexAt(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends, uint32_t j) {
  Vec3 p = TransformPoint(m, VecSub(LoadVertex(mesh, j), origin));
  // No test of z is needed: a division by zero gives an infinity or NaN, which RoundCoordinate
  // turns into a bounded integer.
  ViewEntry e{p.x, p.y, p.z, RoundCoordinate(FocalFactor * p.x / p.z) + 160,
              RoundCoordinate(FocalFactor * p.y / p.z) + 100, RoundCoordinate(p.z)};
  std::memcpy(mesh.ViewBuffer.Data + 24 * size_t(j), &e, sizeof e);
  // The table is reused from mesh to mesh, so an old mark must not survive for a vertex behind the
  // plane.
  ends.Inside[j] = 0;
  if (p.z > NearPlane) {
    const LineEnd end = ProjectEnd(p.x, p.y, p.z);
    ends.End[j] = end;
    ends.Inside[j] = end.X >= 1 && end.X <= w.Right && end.Y >= 1 && end.Y <= w.Bottom;
  }
}
}  // namespace

void VertexPassPortable(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends) {
  const uint32_t count = MeshVertexCount(mesh);
  for (uint32_t j = 0; j < count; ++j) VertexAt(mesh, m, origin, w, ends, j);
}

uint32_t FrontFacesPortable(const MeshRecord& mesh, uint32_t first, uint32_t count, FaceRecord* front) {
  const uint32_t vertices = MeshVertexCount(mesh);
  uint32_t n = 0;
  for (uint32_t i = first; i < first + count; ++i) {
    const FaceRecord f = LoadFace(mesh, i);
    if (f.A >= vertices || f.B >= vertices || f.C >= vertices) continue;  // names a vertex the mesh lacks
    const ViewEntry va = LoadEntry(mesh, f.A), vb = LoadEntry(mesh, f.B), vc = LoadEntry(mesh, f.C);
    if (IsBackFace(va.ScreenX, va.ScreenY, vb.ScreenX, vb.ScreenY, vc.ScreenX, vc.ScreenY)) continue;
    front[n++] = f;
  }
  return n;
}

void VertexPass(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends) {
  SceneKernelSets.Active().VertexPass(mesh, m, origin, w, ends);
}

void FacePass(const MeshRecord& mesh, Surface& target, const GlowShares& once, const GlowShares& twice,
              MeshTables& tables) {
  const SceneKernels& k = SceneKernelSets.Active();
  const uint32_t faces = MeshFaceCount(mesh);
  int listed = 0;
  for (uint32_t first = 0; first < faces; first += MeshTables::FaceChunk) {
    const uint32_t n = k.FrontFaces(mesh, first, std::min(MeshTables::FaceChunk, faces - first), tables.Front);
    for (uint32_t i = 0; i < n; ++i) {
      const FaceRecord f = tables.Front[i];
      // A face lists up to three edges, so room is made before its first one.
      if (!tables.Edges.HasRoomForAFace(listed)) {
        tables.Edges.Draw(mesh, target, once, twice, listed, tables.Ends);
        listed = 0;
      }
      // Bit 4 shows edge AB, 2 shows BC and 1 shows AC: flags 6 list AB and BC only.
      if (f.Flags & 4) tables.Edges.List(f.A, f.B, listed++, tables.Ends);
      if (f.Flags & 2) tables.Edges.List(f.B, f.C, listed++, tables.Ends);
      if (f.Flags & 1) tables.Edges.List(f.A, f.C, listed++, tables.Ends);
    }
  }
  tables.Edges.Draw(mesh, target, once, twice, listed, tables.Ends);
}

bool IsBackFace(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc) {
  // Unsigned arithmetic wraps where signed products of far-off points would overflow. For a (0,
  // 0), b (10, 0), c (0, 10) the difference is −100, a back face; a face of zero area gives 0 and
  // is kept.
  uint32_t left = (uint32_t(xa) - uint32_t(xb)) * (uint32_t(yc) - uint32_t(yb));
  uint32_t right = (uint32_t(xc) - uint32_t(xb)) * (uint32_t(ya) - uint32_t(yb));
  return int32_t(left - right) < 0;
}
