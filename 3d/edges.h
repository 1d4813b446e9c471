// 3d/edges.h: the renderer's edge list: a mesh's visible edges gathered, an edge two faces share drawn once, the edges behind the near plane cut.
//
// An edge that two faces of a mesh draw from the same two screen end points, both inside the
// window, is drawn once, where the second face draws it, with the shares of a line drawn twice
// in a row. The same bytes come out: a byte's value after its additions depends only on their
// sum and on the last one (a centre's 254 or a saturated 255), and the later drawing keeps the
// last addition of every byte it touches. An edge met more often goes in pairs the same way
// (the second with the first, the fourth with the third). The edges of a mesh's front faces
// are listed first, each pair found in a table keyed by the two vertex numbers; a mesh with
// more edges than the list holds is drawn in batches of it, whose edges met in two batches are
// drawn twice as before.
#pragma once
#include <cstdint>

#include "3d/glow.h"
#include "3d/math.h"
#include "3d/scene3d.h"
#include "3d/view.h"
#include "gfx/surface.h"

enum EdgeKind : uint8_t {
  EdgeOnce,     // drawn as it is
  EdgeTwice,    // drawn with the shares of two drawings, for the one before it in its pair
  EdgeSkipped,  // drawn by the later one of its pair
  EdgeCut,      // an end behind the near plane or outside the window: cut and clipped
};
struct ListedEdge {
  uint16_t A, B;
  EdgeKind Kind;
};

class EdgeList {
 public:
  static constexpr int Size = 1024;
  // Room for at least three more edges (a face's).
  bool HasRoomForAFace(int listed) const { return listed <= Size - 3; }
  // Lists the edge from a to b at place `listed`.
  void List(uint32_t a, uint32_t b, int listed, const VertexEnds& ends);
  // Draws the `listed` edges of the batch and starts a new one.
  void Draw(const MeshRecord& mesh, Surface& target, const GlowShares& once, const GlowShares& twice, int listed,
            const VertexEnds& ends);

 private:
  // A slot of the table: the key (the two vertex numbers) in bits 0 … 31, the batch's stamp in
  // 32 … 52, the list place of the key's last edge in 53 … 62, and in bit 63 whether that edge
  // waits for a second one of its pair. A slot of an older stamp is empty.
  static constexpr int TableBits = 11, StampBits = 21;
  static constexpr uint64_t KeyAndStamp = (uint64_t(1) << (32 + StampBits)) - 1;
  void NewBatch();

  ListedEdge Edges_[Size] = {};
  uint64_t Table_[1 << TableBits] = {};
  uint64_t Stamp_ = 1;  // the table starts at stamp 0: empty
};

// Screen end points (160 − 256 x / z, 100 − 256 y / z) of an edge whose ends with z ≤ 1 have
// been moved along it onto the near plane z = 1.
struct ScreenSegment {
  float X1, Y1, X2, Y2;
};
ScreenSegment ClipNear(Vec3 a, Vec3 b);
