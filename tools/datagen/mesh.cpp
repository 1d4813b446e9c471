// tools/datagen/mesh.cpp: 3DS chunk writer, track-file writer and the wireframe preview
#include "mesh.h"

#include <cstring>
#include <set>
#include <utility>

// Turns a Scene into a 3DS file, a track file and preview pictures. Meshes are built with
// AddVertex, AddTriangle and AddQuad; Encode3ds gathers them into a tree of chunks that Emit
// flattens, while EncodeTracks writes placement matrices and camera keys frame by frame.
// RenderPreview and MinimumDepth take points along one path: vertex minus Pivot, then the mesh's
// Placement for the frame, then LookAt. Placement and Camera must be filled to match Meshes and
// Frames before these calls.
M4 M4::Identity() {
  M4 m;
  m.E[0] = m.E[5] = m.E[10] = m.E[15] = 1;
  return m;
}
M4 M4::Translate(V3 t) {
  M4 m = Identity();
  m.E[3] = t.X;
  m.E[7] = t.Y;
  m.E[11] = t.Z;
  return m;
}
M4 M4::RotateX(double d) {
  double a = d * Pi / 180, c = Cos(a), s = Sin(a);
  M4 m = Identity();
  m.E[5] = c; m.E[6] = -s; m.E[9] = s; m.E[10] = c;
  return m;
}
M4 M4::RotateY(double d) {
  double a = d * Pi / 180, c = Cos(a), s = Sin(a);
  M4 m = Identity();
  m.E[0] = c; m.E[2] = s; m.E[8] = -s; m.E[10] = c;
  return m;
}
M4 M4::RotateZ(double d) {
  double a = d * Pi / 180, c = Cos(a), s = Sin(a);
  M4 m = Identity();
  m.E[0] = c; m.E[1] = -s; m.E[4] = s; m.E[5] = c;
  return m;
}
M4 M4::Scale(double s) {
  M4 m = Identity();
  m.E[0] = m.E[5] = m.E[10] = s;
  return m;
}
V3 M4::Apply(V3 p) const {
  return {E[0] * p.X + E[1] * p.Y + E[2] * p.Z + E[3], E[4] * p.X + E[5] * p.Y + E[6] * p.Z + E[7],
          E[8] * p.X + E[9] * p.Y + E[10] * p.Z + E[11]};
}
// The product applies b first, then a, so cam * placement moves a point into the world before the
// camera sees it. Apply ignores the bottom row, which stays 0, 0, 0, 1 for products of the
// matrices made here.
M4 operator*(const M4& a, const M4& b) {
  M4 c;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k)
      c.E[r * 4 + k] = a.E[r * 4] * b.E[k] + a.E[r * 4 + 1] * b.E[4 + k] + a.E[r * 4 + 2] * b.E[8 + k] + a.E[r * 4 + 3] * b.E[12 + k];
  return c;
}

// The show's space is mirrored against the file's (y and z exchanged), and its renderer keeps
// faces that run clockwise on the screen in its y-down sense; so a triangle given
// counter-clockwise about its outward normal is stored as i, k, j.
void Mesh::AddTriangle(int i, int j, int k, bool ij, bool jk, bool ki) {
  // Swapping j and k also moves the edges: stored A-B is the given k-i, B-C is j-k and C-A is i-j,
  // so each visibility flag has to follow its edge to the new bit.
  Faces.push_back({i, k, j, (ki ? 4 : 0) | (jk ? 2 : 0) | (ij ? 1 : 0)});
}

void Mesh::AddQuad(int i, int j, int k, int l) {
  // The diagonal i-k is the closing edge of the first triangle and the opening edge of the second,
  // so it is hidden in both. Corners 0, 1, 2, 3 become faces 0, 2, 1 with flags 3 and 0, 3, 2 with
  // flags 6.
  AddTriangle(i, j, k, true, true, false);
  AddTriangle(i, k, l, false, true, true);
}

int Mesh::EdgeCount() const {
  std::set<std::pair<int, int>> edges;
  for (const Face& f : Faces) {
    auto add = [&](int a, int b) { edges.insert({a < b ? a : b, a < b ? b : a}); };
    if (f.Flags & 4) add(f.A, f.B);
    if (f.Flags & 2) add(f.B, f.C);
    if (f.Flags & 1) add(f.C, f.A);
  }
  return int(edges.size());
}

namespace {

// A chunk: its ID, its own data, its children.
struct Chunk {
  int Id;
  Bytes Data;
  std::vector<Chunk> Children;
};

void Emit(Bytes& out, const Chunk& c) {
  size_t start = out.size();
  Put16(out, c.Id);
  Put32(out, 0);
  out.insert(out.end(), c.Data.begin(), c.Data.end());
  for (const Chunk& k : c.Children) Emit(out, k);
  // The length covers the six header bytes, the data and all children, so it is known after the
  // recursion and is written over the placeholder behind the two ID bytes. A chunk holding "WIRE"
  // and its closing zero gives 2 + 4 + 5 = 11.
  uint32_t len = uint32_t(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start + 2 + i] = uint8_t(len >> (8 * i));
}

Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

Chunk ColourChunk(int id, int r, int g, int b) {
  Chunk c{id, {}, {}};
  Chunk rgb{0x0011, {uint8_t(r), uint8_t(g), uint8_t(b)}, {}};
  c.Children.push_back(rgb);
  return c;
}

// File space: y and z exchanged.
void PutPoint(Bytes& b, V3 p) {
  PutFloat(b, float(p.X));
  PutFloat(b, float(p.Z));
  PutFloat(b, float(p.Y));
}

Chunk MeshObject(const Mesh& m) {
  Chunk vertices{0x4110, {}, {}};
  // The counts and the vertex indices in a face are 16-bit fields, so a mesh may hold at most
  // 65535 vertices and 65535 faces.
  Put16(vertices.Data, int(m.Vertices.size()));
  for (V3 v : m.Vertices) PutPoint(vertices.Data, v);

  // Local axes: the identity rotation (X, Y, Z axes in file order) and the pivot.
  Chunk axes{0x4160, {}, {}};
  for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) PutFloat(axes.Data, f);
  PutPoint(axes.Data, m.Pivot);

  Chunk faces{0x4120, {}, {}};
  Put16(faces.Data, int(m.Faces.size()));
  for (const Face& f : m.Faces) {
    Put16(faces.Data, f.A);
    Put16(faces.Data, f.B);
    Put16(faces.Data, f.C);
    Put16(faces.Data, f.Flags);
  }
  Chunk group{0x4130, Text("WIRE"), {}};
  Put16(group.Data, int(m.Faces.size()));
  for (size_t i = 0; i < m.Faces.size(); ++i) Put16(group.Data, int(i));
  Chunk smooth{0x4150, {}, {}};
  for (size_t i = 0; i < m.Faces.size(); ++i) Put32(smooth.Data, 1);
  faces.Children = {group, smooth};

  Chunk trimesh{0x4100, {}, {vertices, axes, faces}};
  return Chunk{0x4000, Text(m.Name), {trimesh}};
}

}  // namespace

Bytes Encode3ds(const Scene& s) {
  Chunk version{0x0002, {}, {}};
  Put32(version.Data, 3);
  Chunk meshVersion{0x3D3E, {}, {}};
  Put32(meshVersion.Data, 3);
  Chunk scale{0x0100, {}, {}};
  PutFloat(scale.Data, 1.0f);

  Chunk material{0xAFFF, {}, {}};
  material.Children.push_back(Chunk{0xA000, Text("WIRE"), {}});
  material.Children.push_back(ColourChunk(0xA010, 40, 60, 120));
  material.Children.push_back(ColourChunk(0xA020, 120, 180, 255));
  material.Children.push_back(ColourChunk(0xA030, 255, 255, 255));

  Chunk editor{0x3D3D, {}, {meshVersion, material, scale}};
  for (const Mesh& m : s.Meshes) editor.Children.push_back(MeshObject(m));

  // One omni light above the scene: a position, then its colour.
  Chunk light{0x4600, {}, {}};
  PutPoint(light.Data, V3{0, 400, -300});
  Chunk lightColour{0x0010, {}, {}};
  for (float f : {1.f, 1.f, 1.f}) PutFloat(lightColour.Data, f);
  light.Children.push_back(lightColour);
  editor.Children.push_back(Chunk{0x4000, Text("LIGHT01"), {light}});

  // Keyframer: header, segment and one object node per mesh. The show's animation is in the
  // track file; these nodes only make the file complete.
  Chunk keyframer{0xB000, {}, {}};
  Chunk header{0xB00A, {}, {}};
  Put16(header.Data, 5);
  Bytes name = Text("CORVID");
  header.Data.insert(header.Data.end(), name.begin(), name.end());
  Put32(header.Data, uint32_t(s.Frames));
  keyframer.Children.push_back(header);
  Chunk segment{0xB008, {}, {}};
  Put32(segment.Data, 0);
  Put32(segment.Data, uint32_t(s.Frames > 0 ? s.Frames - 1 : 0));
  keyframer.Children.push_back(segment);
  Chunk current{0xB009, {}, {}};
  Put32(current.Data, 0);
  keyframer.Children.push_back(current);
  for (size_t i = 0; i < s.Meshes.size(); ++i) {
    Chunk node{0xB002, {}, {}};
    Chunk id{0xB030, {}, {}};
    Put16(id.Data, int(i));
    Chunk nodeHeader{0xB010, Text(s.Meshes[i].Name), {}};
    Put16(nodeHeader.Data, 0x4000);
    Put16(nodeHeader.Data, 0);
    Put16(nodeHeader.Data, 0xFFFF);
    Chunk pivot{0xB013, {}, {}};
    PutPoint(pivot.Data, V3{});
    node.Children = {id, nodeHeader, pivot};
    keyframer.Children.push_back(node);
  }

  Chunk main{0x4D4D, {}, {version, editor, keyframer}};
  Bytes out;
  Emit(out, main);
  return out;
}

// The layout is a 12-byte header, then for each mesh a 64-byte name field and 64 bytes per frame,
// then 32 bytes per camera key. Two meshes over 100 frames take 12 + 2 * (64 + 6400) + 3200 =
// 16140 bytes.
Bytes EncodeTracks(const Scene& s) {
  Bytes out;
  Put32(out, uint32_t(s.Frames));
  Put32(out, uint32_t(s.Meshes.size()));
  Put32(out, 0);
  for (size_t i = 0; i < s.Meshes.size(); ++i) {
    // A length byte, the name and zeros up to 64 bytes, so a name must fit in 63 characters.
    Bytes field(64, 0);
    const std::string& n = s.Meshes[i].Name;
    field[0] = uint8_t(n.size());
    std::memcpy(&field[1], n.data(), n.size());
    out.insert(out.end(), field.begin(), field.end());
    for (int f = 0; f < s.Frames; ++f)
      for (double e : s.Placement[i][f].E) PutFloat(out, float(e));
  }
  for (int f = 0; f < s.Frames; ++f) {
    const ViewKey& k = s.Camera[f];
    for (double v : {k.Eye.X, k.Eye.Y, k.Eye.Z, k.Target.X, k.Target.Y, k.Target.Z, k.Roll, 0.0}) PutFloat(out, float(v));
  }
  return out;
}

// The rows are the camera's axes, with depth along the line of sight. Looking along +z without
// roll gives rt = (-1, 0, 0) and u = (0, 1, 0). The view must not run parallel to up: the cross
// product would be zero, Unit would leave it so, and all points would land on the screen centre.
M4 LookAt(V3 eye, V3 target, double roll) {
  double r = roll * Pi / 180;
  V3 up{Sin(r), -Cos(r), 0};
  V3 f = Unit(target - eye);
  V3 rt = Unit(Cross(up, f));
  V3 u = Unit(Cross(rt, f));
  M4 rot = M4::Identity();
  rot.E = {rt.X, rt.Y, rt.Z, 0, u.X, u.Y, u.Z, 0, f.X, f.Y, f.Z, 0, 0, 0, 0, 1};
  return rot * M4::Translate(eye * -1);
}

namespace {

void PlotGlow(std::vector<uint8_t>& px, int x, int y, int k) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      uint8_t& b = px[size_t(y + dy) * 320 + x + dx];
      if (dx == 0 && dy == 0) {
        // The centre takes k twice and stops at 254, its eight neighbours take k once and stop at
        // 255. The caller keeps x in 1..318 and y in 1..198, so the 3 x 3 block stays inside the
        // plane.
        for (int t = 0; t < 2; ++t) b = b + k > 255 ? 254 : uint8_t(b + k);
      } else {
        b = b + k > 255 ? 255 : uint8_t(b + k);
      }
    }
}

void GlowLine(std::vector<uint8_t>& px, int k, int x1, int y1, int x2, int y2) {
  if ((x1 < 0 && x2 < 0) || (x1 > 319 && x2 > 319) || (y1 < 0 && y2 < 0) || (y1 > 199 && y2 > 199)) return;
  double t0 = 0, t1 = 1;
  int dx = x2 - x1, dy = y2 - y1;
  // Liang-Barsky clipping to the block PlotGlow can take. From (-9, 50) to (11, 50) the left side
  // gives p = -20 and q = -10, so t0 = 0.5 and the line starts at x = 1.
  double ps[4] = {double(-dx), double(dx), double(-dy), double(dy)};
  double qs[4] = {double(x1 - 1), double(318 - x1), double(y1 - 1), double(198 - y1)};
  for (int i = 0; i < 4; ++i) {
    double p = ps[i], q = qs[i];
    if (p < 0) {
      double r = q / p;
      if (r > t1) return;
      if (r > t0) t0 = r;
    } else if (p > 0) {
      double r = q / p;
      if (r < t0) return;
      if (r < t1) t1 = r;
    } else if (q < 0) {
      return;
    }
  }
  int sx = x1 + int(RoundInt(t0 * dx)), sy = y1 + int(RoundInt(t0 * dy));
  int ex = x1 + int(RoundInt(t1 * dx)), ey = y1 + int(RoundInt(t1 * dy));
  // A plain DDA is enough for a preview.
  int n = std::abs(ex - sx) > std::abs(ey - sy) ? std::abs(ex - sx) : std::abs(ey - sy);
  if (n == 0) return;
  for (int i = 0; i <= n; ++i) {
    int x = sx + int(RoundInt(double(ex - sx) * i / n)), y = sy + int(RoundInt(double(ey - sy) * i / n));
    if (x >= 1 && x <= 318 && y >= 1 && y <= 198) PlotGlow(px, x, y, k);
  }
}

}  // namespace

std::vector<uint8_t> RenderPreview(const Scene& s, int frame, double rollOffset, PreviewStats* stats) {
  std::vector<uint8_t> px(320 * 200, 0);
  int f = s.Frames > 0 ? frame % s.Frames : 0;
  const ViewKey& key = s.Camera[f];
  M4 cam = LookAt(key.Eye, key.Target, key.Roll + rollOffset);
  for (size_t i = 0; i < s.Meshes.size(); ++i) {
    const Mesh& m = s.Meshes[i];
    M4 all = cam * s.Placement[i][f];
    std::vector<V3> p(m.Vertices.size());
    std::vector<std::pair<int, int>> scr(m.Vertices.size());
    for (size_t j = 0; j < m.Vertices.size(); ++j) {
      p[j] = all.Apply(m.Vertices[j] - m.Pivot);
      if (stats && p[j].Z < stats->MinDepth) stats->MinDepth = p[j].Z;
      double z = p[j].Z != 0 ? p[j].Z : 1e-9;
      // This projection serves the back-face test alone. It is the final one turned by 180 degrees
      // about the screen centre, which leaves the sign of the area unchanged.
      scr[j] = {int(RoundInt(256 * p[j].X / z)) + 160, int(RoundInt(256 * p[j].Y / z)) + 100};
    }
    for (const Face& fc : m.Faces) {
      auto [xa, ya] = scr[fc.A];
      auto [xb, yb] = scr[fc.B];
      auto [xc, yc] = scr[fc.C];
      if ((xa - xb) * (yc - yb) - (xc - xb) * (ya - yb) < 0) continue;
      auto edge = [&](int a, int b) {
        V3 A = p[a], B = p[b];
        if (!(A.Z > 1) && !(B.Z > 1)) return;
        if (A.Z <= 1) {
          // The near cut at depth 1: with A.Z = -1 and B.Z = 3, t is 0.5. The divisor cannot be
          // zero, because the test above made sure that the other end lies beyond 1.
          double t = (1 - A.Z) / (B.Z - A.Z);
          A = {A.X + (B.X - A.X) * t, A.Y + (B.Y - A.Y) * t, 1};
        }
        if (B.Z <= 1) {
          double t = (1 - B.Z) / (A.Z - B.Z);
          B = {B.X + (A.X - B.X) * t, B.Y + (A.Y - B.Y) * t, 1};
        }
        int x1 = int(RoundInt(160 - 256 * A.X / A.Z)), y1 = int(RoundInt(100 - 256 * A.Y / A.Z));
        int x2 = int(RoundInt(160 - 256 * B.X / B.Z)), y2 = int(RoundInt(100 - 256 * B.Y / B.Z));
        if (stats) {
          ++stats->EdgesDrawn;
          auto off = [](int x, int y) { return x < 0 || x > 319 || y < 0 || y > 199; };
          if (off(x1, y1) || off(x2, y2)) ++stats->EdgesOffScreen;
        }
        // Neighbouring dots overlap: along a level line an inner pixel gets 2 * 40 from its own
        // dot and 40 from each side, 160 in all. An edge visible in two front faces is drawn and
        // counted twice.
        GlowLine(px, 40, x1, y1, x2, y2);
      };
      if (fc.Flags & 4) edge(fc.A, fc.B);
      if (fc.Flags & 2) edge(fc.B, fc.C);
      if (fc.Flags & 1) edge(fc.A, fc.C);
    }
  }
  return px;
}

double MinimumDepth(const Scene& s) {
  double best = 1e30;
  for (int f = 0; f < s.Frames; ++f) {
    // Roll turns the picture about the line of sight and leaves depth alone, so the result holds
    // for any rollOffset. With no frames or no vertices, 1e30 comes back.
    M4 cam = LookAt(s.Camera[f].Eye, s.Camera[f].Target, s.Camera[f].Roll);
    for (size_t i = 0; i < s.Meshes.size(); ++i) {
      M4 all = cam * s.Placement[i][f];
      for (V3 v : s.Meshes[i].Vertices) {
        double z = all.Apply(v - s.Meshes[i].Pivot).Z;
        if (z < best) best = z;
      }
    }
  }
  return best;
}
