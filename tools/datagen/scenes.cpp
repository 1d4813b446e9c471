// tools/datagen/scenes.cpp: the three 3D scenes: the spiral staircase, the cluster of geodesic balls and the tube
#include "scenes.h"

#include <map>
#include <tuple>

namespace {

// Triangle and quad whose front side looks away from an inside point.
void TriangleOut(Mesh& m, int i, int j, int k, V3 inside, bool ij = true, bool jk = true, bool ki = true) {
  V3 a = m.Vertices[i], b = m.Vertices[j], c = m.Vertices[k];
  V3 n = Cross(b - a, c - a);
  V3 centre = (a + b + c) * (1.0 / 3);
  if (Dot(n, centre - inside) >= 0) m.AddTriangle(i, j, k, ij, jk, ki);
  else m.AddTriangle(i, k, j, ki, jk, ij);
}
void QuadOut(Mesh& m, int i, int j, int k, int l, V3 inside) {
  TriangleOut(m, i, j, k, inside, true, true, false);
  TriangleOut(m, i, k, l, inside, false, true, true);
}

// A closed convex polyhedron with 8 corners: bit 0 of the index picks the far end along the
// first edge direction, bit 1 the second, bit 2 the third.
void AddHexahedron(Mesh& m, const V3 corner[8]) {
  int v[8];
  V3 inside{};
  for (int i = 0; i < 8; ++i) {
    v[i] = m.AddVertex(corner[i]);
    inside = inside + corner[i] * 0.125;
  }
  QuadOut(m, v[0], v[1], v[3], v[2], inside);
  QuadOut(m, v[4], v[5], v[7], v[6], inside);
  QuadOut(m, v[0], v[1], v[5], v[4], inside);
  QuadOut(m, v[2], v[3], v[7], v[6], inside);
  QuadOut(m, v[0], v[2], v[6], v[4], inside);
  QuadOut(m, v[1], v[3], v[7], v[5], inside);
}

// A tube of 'sides' around a path, closed or open at its ends (open ends stay hollow).
void AddTube(Mesh& m, const std::vector<V3>& path, double radius, int sides, bool closed) {
  int n = int(path.size());
  int first = int(m.Vertices.size());
  for (int i = 0; i < n; ++i) {
    V3 prev = path[closed ? (i + n - 1) % n : (i > 0 ? i - 1 : 0)];
    V3 next = path[closed ? (i + 1) % n : (i < n - 1 ? i + 1 : n - 1)];
    V3 t = Unit(next - prev);
    V3 ref = std::fabs(t.Y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 u = Unit(Cross(t, ref)), w = Cross(t, u);
    for (int s = 0; s < sides; ++s) {
      double a = TwoPi * s / sides;
      m.AddVertex(path[i] + u * (radius * Cos(a)) + w * (radius * Sin(a)));
    }
  }
  int rings = closed ? n : n - 1;
  for (int i = 0; i < rings; ++i)
    for (int s = 0; s < sides; ++s) {
      int i2 = (i + 1) % n, s2 = (s + 1) % sides;
      QuadOut(m, first + i * sides + s, first + i * sides + s2, first + i2 * sides + s2, first + i2 * sides + s,
              (path[i] + path[i2]) * 0.5);
    }
}

// Geodesic sphere: the icosahedron with every face cut into freq x freq triangles, the points
// pushed onto the sphere. One vertex lies on the +y axis, so turning by 72 degrees about y maps
// the ball onto itself.
void AddGeodesic(Mesh& m, V3 centre, double radius, int freq) {
  const double t = (1 + Sqrt(5.0)) / 2;
  std::vector<V3> ico = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                            {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                            {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  // Turn vertex 0 onto +y: vertex 0 is (-1, t, 0), at atan(1/t) from the y axis about z.
  double tilt = Atan2(1.0, t) * 180 / Pi;
  M4 align = M4::RotateZ(-tilt);
  for (V3& v : ico) v = Unit(align.Apply(v));
  std::map<std::tuple<long, long, long>, int> index;
  auto vertex = [&](V3 p) {
    p = Unit(p);
    auto key = std::make_tuple(long(RoundInt(p.X * 1e6)), long(RoundInt(p.Y * 1e6)), long(RoundInt(p.Z * 1e6)));
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    int id = m.AddVertex(centre + p * radius);
    index[key] = id;
    return id;
  };
  for (const auto& f : faces) {
    V3 a = ico[f[0]], b = ico[f[1]], c = ico[f[2]];
    auto point = [&](int i, int j) {  // i steps toward b, j toward c
      return vertex(a + (b - a) * (double(i) / freq) + (c - a) * (double(j) / freq));
    };
    // point() adds the vertices it meets first, so they are asked for one statement at a time
    // (the order of a call's arguments varies between compilers), each triangle's last corner
    // first.
    for (int i = 0; i < freq; ++i)
      for (int j = 0; i + j < freq; ++j) {
        const int up = point(i, j + 1), across = point(i + 1, j), here = point(i, j);
        TriangleOut(m, here, across, up, centre);
        if (i + j + 1 < freq) {
          const int diagonal = point(i + 1, j + 1);
          TriangleOut(m, across, diagonal, up, centre);
        }
      }
  }
}

// A vertical column: 'sides' around, 'bands' rings high, capped (the caps show only their rims).
void AddColumn(Mesh& m, double radius, double y0, double y1, int sides, int bands) {
  int first = int(m.Vertices.size());
  for (int b = 0; b <= bands; ++b)
    for (int s = 0; s < sides; ++s) {
      double a = TwoPi * s / sides;
      m.AddVertex({radius * Cos(a), y0 + (y1 - y0) * b / bands, radius * Sin(a)});
    }
  for (int b = 0; b < bands; ++b)
    for (int s = 0; s < sides; ++s) {
      double y = y0 + (y1 - y0) * (b + 0.5) / bands;
      QuadOut(m, first + b * sides + s, first + b * sides + (s + 1) % sides, first + (b + 1) * sides + (s + 1) % sides,
              first + (b + 1) * sides + s, V3{0, y, 0});
    }
  for (int end = 0; end < 2; ++end) {
    double y = end ? y1 : y0;
    int hub = m.AddVertex({0, y, 0});
    int ring = first + (end ? bands * sides : 0);
    for (int s = 0; s < sides; ++s)
      TriangleOut(m, hub, ring + s, ring + (s + 1) % sides, V3{0, (y0 + y1) / 2, 0}, false, true, false);
  }
}

Scene MakeScene(int frames) {
  Scene s;
  s.Frames = frames;
  s.Camera.resize(frames);
  return s;
}

void AddMesh(Scene& s, Mesh m, const std::vector<M4>& placement) {
  s.Meshes.push_back(std::move(m));
  s.Placement.push_back(placement);
}

}  // namespace

Scene Staircase() {
  const int F = 400, Steps = 20;
  Scene s = MakeScene(F);
  const double Bottom = -100, Top = 100;

  Mesh column;
  column.Name = "COLUMN";
  AddColumn(column, 11, Bottom - 10, Top + 20, 8, 3);
  std::vector<M4> still(F);
  for (int f = 0; f < F; ++f) still[f] = M4::RotateY(45.0 * f / F);  // a slow turn by one of its eight sides
  AddMesh(s, column, still);

  for (int i = 0; i < Steps; ++i) {
    double y = Bottom + (Top - Bottom) * i / (Steps - 1);
    double angle = 32.0 * i;
    Mesh step;
    step.Name = "STEP" + std::to_string((i + 1) / 10) + std::to_string((i + 1) % 10);
    step.Pivot = {0, y, 0};
    // A wedge from the column to the outer edge, 22 degrees wide, 8 high.
    V3 c[8];
    for (int k = 0; k < 8; ++k) {
      double r = (k & 1) ? 78 : 13;
      double a = (angle + ((k & 2) ? 11 : -11) * (r > 20 ? 1.0 : 0.55)) * Pi / 180;
      double h = y + ((k & 4) ? 4.0 : -4.0);
      c[k] = {r * Cos(a), h, r * Sin(a)};
    }
    AddHexahedron(step, c);
    std::vector<M4> path(F);
    for (int f = 0; f < F; ++f) {
      double u = double(f) / F;
      // A ripple that runs up the stairs: each step swings about the column and lifts a little.
      double swing = 18 * Sin(TwoPi * (2 * u - i / 10.0)) + 36.0 * u;
      double lift = 5 * Sin(TwoPi * (3 * u - i / 7.0));
      path[f] = M4::Translate({0, y + lift, 0}) * M4::RotateY(swing);
    }
    AddMesh(s, step, path);
  }

  // Hand rail: a three-sided tube along the outer edge, one meter above the steps.
  Mesh rail;
  rail.Name = "RAIL";
  std::vector<V3> helix;
  for (int k = 0; k <= 48; ++k) {
    double i = (Steps - 1) * k / 48.0;
    double y = Bottom + (Top - Bottom) * i / (Steps - 1) + 26;
    double a = 32.0 * i * Pi / 180;
    helix.push_back({76 * Cos(a), y, 76 * Sin(a)});
  }
  AddTube(rail, helix, 2.5, 3, false);
  std::vector<M4> railPath(F);
  for (int f = 0; f < F; ++f) railPath[f] = M4::RotateY(36.0 * f / F);
  AddMesh(s, rail, railPath);

  // The floor at the foot of the stairs: a flat ring of tiles facing up.
  Mesh floor;
  floor.Name = "FLOOR";
  const int Segments = 16;
  const double Radii[3] = {14, 55, 96}, FloorY = Bottom - 10;
  for (double r : Radii)
    for (int k = 0; k < Segments; ++k) floor.AddVertex({r * Cos(TwoPi * k / Segments), FloorY, r * Sin(TwoPi * k / Segments)});
  for (int ring = 0; ring < 2; ++ring)
    for (int k = 0; k < Segments; ++k) {
      int k2 = (k + 1) % Segments;
      QuadOut(floor, ring * Segments + k, ring * Segments + k2, (ring + 1) * Segments + k2, (ring + 1) * Segments + k,
              V3{0, FloorY - 10, 0});
    }
  AddMesh(s, floor, railPath);

  // The camera circles one and a quarter times while it comes down from above the top step
  // to the foot of the column, always looking at the column a little below its own height.
  for (int f = 0; f < F; ++f) {
    double u = double(f) / F;
    double a = (200 + 450 * u) * Pi / 180;
    double radius = 285 - 30 * Sin(Pi * u);
    double eyeY = 165 - 200 * u;
    s.Camera[f].Eye = {radius * Cos(a), eyeY, radius * Sin(a)};
    s.Camera[f].Target = {0, eyeY * 0.55 - 10, 0};
    s.Camera[f].Roll = 12 * Sin(TwoPi * u);
  }
  return s;
}

Scene BallCluster() {
  const int F = 360;
  Scene s = MakeScene(F);
  // The loop must close: after F frames every ball has turned by a symmetry of its own and the
  // ring has moved on by one place, so frame F looks exactly like frame 0.
  Mesh core;
  core.Name = "CORE";
  AddGeodesic(core, {0, 0, 0}, 44, 3);
  std::vector<M4> corePath(F);
  for (int f = 0; f < F; ++f) {
    double u = double(f) / F;
    corePath[f] = M4::Translate({0, 6 * Sin(TwoPi * u), 0}) * M4::RotateX(20) * M4::RotateY(-72 * u);
  }
  AddMesh(s, core, corePath);

  for (int i = 0; i < 6; ++i) {
    Mesh ball;
    ball.Name = "BALL" + std::to_string(i + 1);
    V3 rest = M4::RotateY(60.0 * i).Apply({88, 0, 0});
    ball.Pivot = rest;
    AddGeodesic(ball, rest, 21, 2);
    std::vector<M4> path(F);
    for (int f = 0; f < F; ++f) {
      double u = double(f) / F;
      V3 at = M4::RotateY(60.0 * (i + u)).Apply({88, 0, 0});
      at.Y = 12 * Sin(TwoPi * (7.0 / 6 * u + i / 6.0));
      path[f] = M4::Translate(at) * M4::RotateY(60.0 * (i + u)) * M4::RotateX(28) * M4::RotateY(72 * u);
    }
    AddMesh(s, ball, path);
  }

  for (int i = 0; i < 2; ++i) {
    Mesh moon;
    moon.Name = i ? "MOON2" : "MOON1";
    AddGeodesic(moon, {0, 0, 0}, 9, 1);
    std::vector<M4> path(F);
    for (int f = 0; f < F; ++f) {
      double u = double(f) / F;
      double a = 360.0 * u + 180.0 * i;
      V3 at = M4::RotateY(a).Apply({0, 0, 62});
      at.Y = i ? -58 : 58;
      path[f] = M4::Translate(at) * M4::RotateX(90.0 * i) * M4::RotateY(144 * u);
    }
    AddMesh(s, moon, path);
  }

  for (int f = 0; f < F; ++f) {
    s.Camera[f].Eye = {0, 105, -245};
    s.Camera[f].Target = {0, -4, 0};
    s.Camera[f].Roll = 0;
  }
  return s;
}

Scene Tube() {
  const int F = 200;
  Scene s = MakeScene(F);
  Mesh tube;
  tube.Name = "TUBE";
  std::vector<V3> ring;
  for (int k = 0; k < 20; ++k) {
    double a = TwoPi * k / 20;
    ring.push_back({80 * Cos(a), 12 * Sin(3 * a), 80 * Sin(a)});
  }
  AddTube(tube, ring, 22, 8, true);
  std::vector<M4> path(F);
  for (int f = 0; f < F; ++f) path[f] = M4::RotateX(25 * Sin(TwoPi * f / F)) * M4::RotateY(360.0 * f / F);
  AddMesh(s, tube, path);
  for (int f = 0; f < F; ++f) {
    s.Camera[f].Eye = {0, 140, -260};
    s.Camera[f].Target = {0, 0, 0};
  }
  return s;
}
