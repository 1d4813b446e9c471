// 3d/edges.cpp: the edge list of the mesh being drawn, its table of shared edges, and the cut at the near plane.
#include "3d/edges.h"

#include <cstring>

namespace {
// An edge whose ends are both in front of the near plane from their line ends; one with an end
// behind it cut there first.
void DrawEdge(Surface& target, const GlowShares& g, const ViewEntry& a, const ViewEntry& b, LineEnd ea, LineEnd eb) {
  int32_t x1, y1, x2, y2;
  if (a.Z > NearPlane && b.Z > NearPlane) {
    x1 = ea.X, y1 = ea.Y, x2 = eb.X, y2 = eb.Y;
  } else {
    if (!(a.Z > NearPlane) && !(b.Z > NearPlane)) return;
    ScreenSegment s = ClipNear(Vec3{a.X, a.Y, a.Z}, Vec3{b.X, b.Y, b.Z});
    x1 = RoundCoordinate(s.X1), y1 = RoundCoordinate(s.Y1);
    x2 = RoundCoordinate(s.X2), y2 = RoundCoordinate(s.Y2);
  }
  ClippedLine(target, g, x1, y1, x2, y2);
}

}  // namespace

void EdgeList::NewBatch() {
  if (++Stamp_ == uint64_t(1) << StampBits) {  // the stamps came round: no slot may look filled
    std::memset(Table_, 0, sizeof Table_);
    Stamp_ = 1;
  }
}

// Lists the edge from a to b at place `listed`. The edge's kind and its pair's are set without a
// branch: whether it is the second of a pair follows no pattern.
void EdgeList::List(uint32_t a, uint32_t b, int listed, const VertexEnds& ends) {
  if (!(ends.Inside[a] & ends.Inside[b])) {
    Edges_[listed] = ListedEdge{uint16_t(a), uint16_t(b), EdgeCut};
    return;
  }
  const uint32_t key = a < b ? (a << 16 | b) : (b << 16 | a);
  const uint64_t wanted = key | Stamp_ << 32;
  uint32_t i = (key * 0x9E3779B1u) >> (32 - TableBits);
  // Past the slots of other keys of this batch (the table is at most half full).
  while (((Table_[i] ^ wanted) & KeyAndStamp) - 1 < 0xFFFFFFFFu) i = (i + 1) & ((1u << TableBits) - 1);
  const uint64_t slot = Table_[i];
  const bool second = ((slot ^ wanted) & KeyAndStamp) == 0 && (slot >> 63);
  const uint32_t first = uint32_t(slot >> (32 + StampBits)) & (Size - 1);
  Edges_[second ? first : listed].Kind = EdgeSkipped;
  Edges_[listed] = ListedEdge{uint16_t(a), uint16_t(b), second ? EdgeTwice : EdgeOnce};
  Table_[i] = wanted | uint64_t(listed) << (32 + StampBits) | uint64_t(!second) << 63;
}

void EdgeList::Draw(const MeshRecord& mesh, Surface& target, const GlowShares& g, const GlowShares& twice, int listed,
                    const VertexEnds& ends) {
  // The skipped ones out first: which they are follows no pattern either.
  int drawn = 0;
  for (int i = 0; i < listed; ++i) {
    const ListedEdge e = Edges_[i];
    Edges_[drawn] = e;
    drawn += e.Kind != EdgeSkipped;
  }
  uint8_t* pixels = target.Pixels.Data;
  const uint8_t* end = pixels + size_t(target.Pitch) * uint32_t(target.Height);
  const ptrdiff_t pitch = ptrdiff_t(target.Pitch);
  for (int i = 0; i < drawn; ++i) {
    const ListedEdge& e = Edges_[i];
    if (e.Kind == EdgeCut) {
      DrawEdge(target, g, LoadEntry(mesh, e.A), LoadEntry(mesh, e.B), ends.End[e.A], ends.End[e.B]);
      continue;
    }
    const LineEnd p = ends.End[e.A], q = ends.End[e.B];
    LineDots(pixels, pitch, end, e.Kind == EdgeTwice ? twice : g, p.X, p.Y, q.X, q.Y);
  }
  NewBatch();
}

ScreenSegment ClipNear(Vec3 a, Vec3 b) {
  if (a.z <= NearPlane) {
    float t = float((1.0 - a.z) / (double(b.z) - a.z));
    a.x = float(a.x + (double(b.x) - a.x) * t);
    a.y = float(a.y + (double(b.y) - a.y) * t);
    a.z = NearPlane;
  }
  if (b.z <= NearPlane) {
    float t = float((1.0 - b.z) / (double(a.z) - b.z));
    b.x = float(b.x + (double(a.x) - b.x) * t);
    b.y = float(b.y + (double(a.y) - b.y) * t);
    b.z = NearPlane;
  }
  return ScreenSegment{float(160.0 - FocalFactor * a.x / a.z), float(100.0 - FocalFactor * a.y / a.z),
                       float(160.0 - FocalFactor * b.x / b.z), float(100.0 - FocalFactor * b.y / b.z)};
}
