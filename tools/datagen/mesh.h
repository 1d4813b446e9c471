// tools/datagen/mesh.h: wireframe meshes, their animation and camera path, the 3DS and track-file writers and a preview of what the show's renderer draws
#pragma once

#include <array>
#include <string>
#include <vector>

#include "formats.h"

// Points and directions in the show's y-up space (the 3DS file holds them with y and z exchanged).
struct V3 {
  double X = 0, Y = 0, Z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline V3 operator-(V3 a, V3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline V3 operator*(V3 a, double k) { return {a.X * k, a.Y * k, a.Z * k}; }
inline double Dot(V3 a, V3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline V3 Cross(V3 a, V3 b) { return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X}; }
inline double Length(V3 a) { return Sqrt(Dot(a, a)); }
inline V3 Unit(V3 a) {
  double l = Length(a);
  return l > 0 ? a * (1 / l) : a;
}

// Row-major 4 x 4, points as column vectors, translation in column 3.
struct M4 {
  std::array<double, 16> E{};
  static M4 Identity();
  static M4 Translate(V3 t);
  static M4 RotateX(double degrees);
  static M4 RotateY(double degrees);
  static M4 RotateZ(double degrees);
  static M4 Scale(double s);
  V3 Apply(V3 p) const;
};
M4 operator*(const M4& a, const M4& b);

struct Face {
  int A, B, C, Flags;  // flags: 4 edge A-B, 2 edge B-C, 1 edge C-A visible
};

struct Mesh {
  std::string Name;
  std::vector<V3> Vertices;  // at rest, in world position
  std::vector<Face> Faces;   // in the winding the renderer expects of a front face
  V3 Pivot;                  // origin of the local axes; frame matrices place the pivot
  int AddVertex(V3 v) {
    Vertices.push_back(v);
    return int(Vertices.size()) - 1;
  }
  // A triangle given counter-clockwise around its outward normal; edges i-j, j-k, k-i visible or not.
  void AddTriangle(int i, int j, int k, bool ij = true, bool jk = true, bool ki = true);
  // A quad i, j, k, l counter-clockwise around its outward normal: two triangles, the diagonal hidden.
  void AddQuad(int i, int j, int k, int l);
  int EdgeCount() const;
};

struct ViewKey {
  V3 Eye, Target;
  double Roll = 0;
};

struct Scene {
  std::vector<Mesh> Meshes;
  int Frames = 0;
  std::vector<std::vector<M4>> Placement;  // [mesh][frame]
  std::vector<ViewKey> Camera;           // [frame]
};

Bytes Encode3ds(const Scene& s);
Bytes EncodeTracks(const Scene& s);

// The renderer's pipeline in plain doubles: camera matrix, vertices, back faces, near cut,
// projection and glow dots, into a 320 x 200 intensity plane (0..255 as bytes).
struct PreviewStats {
  double MinDepth = 1e30;      // smallest camera-space z of any vertex
  int EdgesDrawn = 0;
  int EdgesOffScreen = 0;      // drawn edges with an end outside the screen
};
std::vector<uint8_t> RenderPreview(const Scene& s, int frame, double rollOffset, PreviewStats* stats);
// The smallest camera-space depth of all vertices over all frames.
double MinimumDepth(const Scene& s);
M4 LookAt(V3 eye, V3 target, double rollDegrees);
