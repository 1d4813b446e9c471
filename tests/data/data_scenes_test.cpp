// tests/data/data_scenes_test.cpp: the 3D scenes stay in front of the camera, keep the faces that face it, flag the outlines, fill the screen and loop where the show loops them
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "scenes.h"

namespace {

struct Named {
  const char* Name;
  Scene (*Make)();
};
const Named AllScenes[] = {{"tunnel", Tube}, {"trapa", Staircase}, {"baller", BallCluster}};

long Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  long d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += std::abs(int(a[i]) - int(b[i]));
  return d;
}

bool IsConvexPart(const std::string& name) {
  return name != "RAIL" && name != "TUBE" && name != "FLOOR";  // a helix, a ring, a flat ring
}

}  // namespace

TEST(Scenes, LimitsAndDepth) {
  for (const Named& n : AllScenes) {
    SCOPED_TRACE(n.Name);
    Scene s = n.Make();
    EXPECT_LE(s.Meshes.size(), 50u);
    EXPECT_GE(s.Frames, 1);
    EXPECT_LE(s.Frames, 401);
    int edges = 0;
    std::set<std::string> names;
    for (const Mesh& m : s.Meshes) {
      // The show finds each mesh's track by its name: a name used twice would give both meshes
      // the first one's data.
      EXPECT_TRUE(names.insert(m.Name).second) << m.Name;
      EXPECT_LE(m.Vertices.size(), 65535u);
      EXPECT_FALSE(m.Name.empty());
      EXPECT_LT(m.Name.size(), 64u);
      edges += m.EdgeCount();
    }
    EXPECT_LE(edges, 3000);
    // Every vertex of every frame lies far beyond the near plane z = 1.
    EXPECT_GT(MinimumDepth(s), 50.0);
  }
}

TEST(Scenes, TheBackFaceTestKeepsExactlyTheFacesThatFaceTheCamera) {
  for (const Named& n : AllScenes) {
    Scene s = n.Make();
    for (int f : {0, s.Frames / 3, 2 * s.Frames / 3}) {
      M4 cam = LookAt(s.Camera[f].Eye, s.Camera[f].Target, s.Camera[f].Roll);
      for (size_t i = 0; i < s.Meshes.size(); ++i) {
        const Mesh& m = s.Meshes[i];
        if (!IsConvexPart(m.Name)) continue;
        SCOPED_TRACE(std::string(n.Name) + " " + m.Name + " frame " + std::to_string(f));
        M4 all = cam * s.Placement[i][f];
        std::vector<V3> p;
        V3 centre{};
        for (V3 v : m.Vertices) {
          p.push_back(all.Apply(v - m.Pivot));
          centre = centre + p.back() * (1.0 / m.Vertices.size());
        }
        int wrong = 0, judged = 0;
        for (const Face& fc : m.Faces) {
          auto screen = [&](int k, int axis) { return std::lround(256 * (axis ? p[k].Y : p[k].X) / p[k].Z); };
          long cross = (screen(fc.A, 0) - screen(fc.B, 0)) * (screen(fc.C, 1) - screen(fc.B, 1)) -
                       (screen(fc.C, 0) - screen(fc.B, 0)) * (screen(fc.A, 1) - screen(fc.B, 1));
          V3 a = p[fc.A], b = p[fc.B], c = p[fc.C];
          V3 normal = Unit(Cross(b - a, c - a)), mid = (a + b + c) * (1.0 / 3);
          // The face looks at the camera when its plane has the camera and the body on opposite sides.
          double toCamera = Dot(normal, mid * -1.0), toBody = Dot(normal, centre - mid);
          // Nearly edge-on faces, and faces of a few pixels whose rounded corners may turn over.
          if (std::fabs(toCamera) < 0.08 * Length(mid) || std::labs(cross) < 24) continue;
          ++judged;
          bool facing = (toCamera > 0) != (toBody > 0);
          if (facing != (cross >= 0)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "of " << judged;
      }
    }
  }
}

TEST(Scenes, OutlinesAreFlaggedAndDiagonalsHidden) {
  Scene trapa = Staircase();
  for (const Mesh& m : trapa.Meshes) {
    if (m.Name.compare(0, 4, "STEP") != 0) continue;
    EXPECT_EQ(m.EdgeCount(), 12) << m.Name;  // a six-sided block: its twelve edges, no diagonal
    for (const Face& f : m.Faces) EXPECT_EQ(((f.Flags >> 2) & 1) + ((f.Flags >> 1) & 1) + (f.Flags & 1), 2) << m.Name;
  }
  Scene baller = BallCluster();
  for (const Mesh& m : baller.Meshes)
    for (const Face& f : m.Faces) EXPECT_EQ(f.Flags, 7) << m.Name;  // geodesic balls show every triangle
}

TEST(Scenes, ObjectsFillTheScreenWithoutLeavingIt) {
  for (const Named& n : {AllScenes[1], AllScenes[2]}) {
    Scene s = n.Make();
    for (int f = 0; f < s.Frames; f += s.Frames / 8) {
      SCOPED_TRACE(std::string(n.Name) + " frame " + std::to_string(f));
      PreviewStats st;
      std::vector<uint8_t> px = RenderPreview(s, f, 0, &st);
      int x0 = 320, x1 = -1, y0 = 200, y1 = -1;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          if (px[y * 320 + x]) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
          }
      EXPECT_GE(x1 - x0, 120);
      EXPECT_GE(y1 - y0, 90);
      EXPECT_LT(st.EdgesOffScreen * 2, st.EdgesDrawn);
    }
  }
}

TEST(Scenes, TheBallLoopCloses) {
  // The show cycles the ball scene: frame F - 1 runs into frame 0 as smoothly as any two frames.
  Scene s = BallCluster();
  long typical = 0;
  for (int f = 0; f + 1 < s.Frames; f += s.Frames / 6)
    typical = std::max(typical, Difference(RenderPreview(s, f, 0, nullptr), RenderPreview(s, f + 1, 0, nullptr)));
  long wrap = Difference(RenderPreview(s, s.Frames - 1, 0, nullptr), RenderPreview(s, 0, 0, nullptr));
  EXPECT_LE(wrap, typical * 3 / 2);
}
