// tests/3d/render_test.cpp: glow dots and lines, the clips, back faces, edge flags and key frames of the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "3d/render.h"
#include "3d/render_reference.h"
#include "3d/tracks.h"
#include "tests/3d/chunks.h"
#include "tests/support/kernel_sets.h"
#include "tests/support/test_surface.h"

namespace {

const CameraKey Front{{0, 0, -255}, {0, 0, 0}, 0, 0};
const CameraKey Away{{0, 0, -255}, {0, 0, -500}, 0, 0};

// One mesh: a = (0, 0, z), b = (50, 0, z), c = (0, 50, z); the faces given; every frame at
// identity, camera key Front in every frame unless told.
ScenePtr TriangleScene(const std::vector<Face>& faces, float z = 0, int32_t frames = 1) {
  // The file's y and z are exchanged by the loader.
  ScenePtr s = SceneFrom(Main(SimpleObject("Tri", {{0, z, 0}, {50, z, 0}, {0, z, 50}}, faces)));
  for (int f = 0; f < MaxFrames; ++f) {
    s->Meshes[1].FrameMatrices[f] = IdentityMatrix;
    s->CameraTrack[f] = Front;
  }
  s->FrameCount = frames;
  return s;
}
}  // namespace

TEST(Render, ThreeDotLineBytes) {
  TestSurface c(320, 200, 8);
  DrawGlowLine(c, 40, 10, 50, 12, 50);
  const uint8_t middle[5] = {40, 120, 160, 120, 40}, outer[5] = {40, 80, 120, 80, 40};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.At(9 + i, 50), middle[i]) << i;
    EXPECT_EQ(c.At(9 + i, 49), outer[i]) << i;
    EXPECT_EQ(c.At(9 + i, 51), outer[i]) << i;
  }
  EXPECT_EQ(c.At(14, 50), 0);
  EXPECT_EQ(c.At(10, 52), 0);
}

TEST(Render, GlowSaturation) {
  struct Case {
    uint8_t Centre, Outer, K, CentreAfter, OuterAfter;
  } cases[] = {{200, 240, 40, 254, 255}, {0, 0, 40, 80, 40}, {250, 255, 40, 254, 255}, {100, 100, 255, 254, 255},
               {175, 215, 40, 255, 255}, {174, 214, 40, 254, 254}, {0, 0, 0, 0, 0}};
  for (const Case& t : cases) {
    TestSurface c(320, 200, 8);
    c.Byte(5, 5) = t.Centre;
    c.Byte(4, 4) = t.Outer;
    PlotGlow(c, 5, 5, t.K);
    EXPECT_EQ(c.At(5, 5), t.CentreAfter) << int(t.Centre) << " + 2 × " << int(t.K);
    EXPECT_EQ(c.At(4, 4), t.OuterAfter) << int(t.Outer) << " + " << int(t.K);
  }
}

TEST(Render, DotsStayOffTheBorder) {
  TestSurface c(320, 200, 8);
  for (auto [x, y] : {std::pair{0, 5}, {319, 5}, {5, 0}, {5, 199}, {-3, -3}}) PlotGlow(c, x, y, 40);
  EXPECT_TRUE(c.Blank());
}

TEST(Render, LineClips) {
  struct Case {
    const char* What;
    int32_t X1, Y1, X2, Y2;
    int32_t FirstLit, LastLit;  // columns of row 100 that hold light
  } cases[] = {
      {"ends past the right", 100, 100, 400, 100, 99, 319},
      {"starts past the left", -50, 100, 100, 100, 0, 101},
      {"backwards past both", 500, 100, -40, 100, 0, 319},
      {"zero length", 5, 100, 5, 100, -1, -1},
      {"all right of the screen", 320, 100, 330, 100, -1, -1},
      {"on the bottom line", 10, 199, 20, 199, -1, -1},
  };
  for (const Case& t : cases) {
    TestSurface c(320, 200, 8);
    DrawGlowLine(c, 40, t.X1, t.Y1, t.X2, t.Y2);
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 320; ++x) {
      if (c.At(x, 100)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    EXPECT_EQ(first, t.FirstLit) << t.What;
    EXPECT_EQ(last, t.LastLit) << t.What;
    if (t.FirstLit < 0) {
      EXPECT_TRUE(c.Blank()) << t.What;
    }
    if (t.LastLit == 319) {
      EXPECT_EQ(c.At(319, 100), 40) << t.What << ": the last dot is at 318";
    }
  }
}

TEST(Render, LinesOnAnySurfaceStayInside) {
  // Huge and odd end points on small surfaces: sanitizers watch the writes.
  const int32_t big = 1000000000;
  for (auto [w, h] : {std::pair{320, 200}, {100, 50}, {3, 3}, {400, 300}}) {
    TestSurface c(w, h, 8);
    DrawGlowLine(c, 40, -big, 5, big, 150);
    DrawGlowLine(c, 40, 5, -big, 150, big);
    DrawGlowLine(c, 40, -big, -big, big, big);
    DrawGlowLine(c, 40, 300, 199, 0, 0);
    DrawGlowLine(c, 40, 0, 0, 319, 199);
  }
  TestSurface wrongDepth(320, 200, 32);
  DrawGlowLine(wrongDepth, 40, 10, 10, 100, 100);
  EXPECT_TRUE(wrongDepth.Blank());
}

TEST(Render, LineShapes) {
  // Mostly vertical, diagonal and steep lines put one dot per step; dots counted by centre value.
  struct Case {
    int32_t X1, Y1, X2, Y2, Dots;
  } cases[] = {{50, 50, 60, 50, 11}, {50, 50, 50, 40, 11}, {50, 50, 55, 55, 6}, {55, 50, 50, 55, 6},
               {50, 50, 53, 60, 11}, {60, 50, 50, 53, 11}};
  for (const Case& t : cases) {
    TestSurface c(320, 200, 8);
    DrawGlowLine(c, 1, t.X1, t.Y1, t.X2, t.Y2);
    int32_t weight = 0;
    for (uint32_t i = 0; i < c.Pixels.Size; ++i) weight += c.Pixels.Data[i];
    EXPECT_EQ(weight, 10 * t.Dots) << t.X1 << "," << t.Y1 << " to " << t.X2 << "," << t.Y2;
    EXPECT_GT(c.At(t.X1, t.Y1), 0);
    EXPECT_GT(c.At(t.X2, t.Y2), 0);
  }
}

TEST(Render, LineDotPositions) {
  using Dots = std::vector<std::pair<int32_t, int32_t>>;
  const Dots shallow = {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}, {15, 12}};
  const Dots falling = {{10, 12}, {11, 12}, {12, 11}, {13, 11}, {14, 10}, {15, 10}};
  const Dots steep = {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {12, 14}, {12, 15}};
  const Dots diagonal = {{10, 13}, {11, 12}, {12, 11}, {13, 10}};
  struct Case {
    int32_t X1, Y1, X2, Y2;
    const Dots& Expected;
  } cases[] = {{10, 10, 15, 12, shallow}, {15, 12, 10, 10, shallow}, {10, 12, 15, 10, falling},
               {10, 10, 12, 15, steep},   {12, 15, 10, 10, steep},   {13, 10, 10, 13, diagonal}};
  for (const Case& t : cases) {
    TestSurface got(320, 200, 8), want(320, 200, 8);
    DrawGlowLine(got, 30, t.X1, t.Y1, t.X2, t.Y2);
    for (auto [x, y] : t.Expected) PlotGlow(want, x, y, 30);
    EXPECT_TRUE(SamePixels(got, want)) << t.X1 << "," << t.Y1 << " to " << t.X2 << "," << t.Y2;
  }
}

TEST(Render, LinesMatchTheDotByDotDrawing) {
  // Lines of every direction and length over bytes near saturation, where the order of the
  // additions shows, with the intensities that saturate differently (0, 1, 127 and 128 around
  // the doubled centre, 255); on the show's size, an odd one, one whose last line ends within
  // 16 bytes of most lines' starts, and one too narrow for blocks of 16.
  std::mt19937 random(16);
  auto coordinate = [&](int32_t size) {
    const int32_t choice = int32_t(random() % 8);
    if (choice == 0) return int32_t(random() % 2000) - 1000;  // far off the surface
    return int32_t(random() % uint32_t(size + 4)) - 2;
  };
  for (auto [w, h] : {std::pair{320, 200}, {333, 97}, {17, 6}, {9, 7}}) {
    for (uint8_t k : {0, 1, 40, 127, 128, 255}) {
      TestSurface got(w, h, 8), want(w, h, 8);
      for (uint32_t i = 0; i < got.Pixels.Size; ++i) got.Pixels.Data[i] = uint8_t(160 + random() % 96);
      std::memcpy(want.Pixels.Data, got.Pixels.Data, got.Pixels.Size);
      for (int line = 0; line < 400; ++line) {
        int32_t x1 = coordinate(w), y1 = coordinate(h), x2, y2;
        if (line % 4 == 0) {  // short ones, where the ends' cross-sections meet
          x2 = x1 + int32_t(random() % 7) - 3;
          y2 = y1 + int32_t(random() % 7) - 3;
        } else {
          x2 = coordinate(w);
          y2 = line % 5 == 0 ? y1 : line % 7 == 0 ? y1 + (x2 - x1) : coordinate(h);
        }
        DrawGlowLine(got, k, x1, y1, x2, y2);
        DrawGlowLineReference(want, k, x1, y1, x2, y2);
        ASSERT_TRUE(SamePixels(got, want)) << w << " × " << h << ", k " << int(k) << ": " << x1 << "," << y1
                                    << " to " << x2 << "," << y2;
      }
    }
  }
}

TEST(Render, BackFaceTest) {
  struct Case {
    int32_t Xa, Ya, Xb, Yb, Xc, Yc;
    bool Back;
  } cases[] = {{160, 100, 110, 100, 160, 150, false},
               {160, 100, 160, 150, 110, 100, true},
               {0, 0, 10, 10, 20, 20, false},  // degenerate: drawn
               {1000000000, 0, -1000000000, 0, 0, 1000000000, false}};  // wraps, but no overflow fault
  for (const Case& t : cases) {
    EXPECT_EQ(IsBackFace(t.Xa, t.Ya, t.Xb, t.Yb, t.Xc, t.Yc), t.Back) << t.Xa << "," << t.Ya;
  }
}

TEST(Render, NearPlaneCut) {
  ScreenSegment s = ClipNear({0, 0, 0.5f}, {10, 20, 3});
  // t = 0.2: the first end moves to (2, 4, 1).
  EXPECT_FLOAT_EQ(s.X1, 160 - 256 * 2);
  EXPECT_FLOAT_EQ(s.Y1, 100 - 256 * 4);
  EXPECT_FLOAT_EQ(s.X2, float(160 - 256 * 10 / 3.0));
  EXPECT_FLOAT_EQ(s.Y2, float(100 - 256 * 20 / 3.0));
  ScreenSegment r = ClipNear({10, 20, 3}, {0, 0, 0.5f});
  EXPECT_FLOAT_EQ(r.X2, s.X1);
  EXPECT_FLOAT_EQ(r.Y2, s.Y1);
}

TEST_P(EveryKernelSet, RenderEdgeFlagsDrawTheirEdgesInOrder) {
  // Front view: a at the centre, b 50 to the right (x 210), c 50 up (y 50) on the screen.
  struct Edge {
    int32_t X1, Y1, X2, Y2;
  };
  const Edge ab{160, 100, 210, 100}, bc{210, 100, 160, 50}, ac{160, 100, 160, 50};
  struct Case {
    uint16_t Flags;
    std::vector<Edge> Edges;
  } cases[] = {{0, {}}, {4, {ab}}, {2, {bc}}, {1, {ac}}, {7, {ab, bc, ac}}, {5, {ab, ac}}};
  for (const Case& t : cases) {
    ScenePtr s = TriangleScene({{0, 1, 2, t.Flags}});
    TestSurface got(320, 200, 8), want(320, 200, 8);
    RenderScene(*s, got, 0, 40, true);
    for (const Edge& e : t.Edges) DrawGlowLine(want, 40, e.X1, e.Y1, e.X2, e.Y2);
    EXPECT_TRUE(SamePixels(got, want)) << "flags " << t.Flags;
    if (t.Flags == 0) {
      EXPECT_TRUE(got.Blank());
    }
  }
}

TEST_P(EveryKernelSet, RenderSharedEdgesMatchTheDotByDotDrawing) {
  // Grids of triangles whose faces share their edges, a few faces listed twice or with some
  // flags off, over bytes near saturation: the scene against every front face's edges drawn
  // dot by dot in face order. Some vertices lie off the screen or behind the near plane; the
  // 40 × 40 grid has more edges than one batch of the renderer's edge list.
  std::mt19937 random(26);
  for (int cells : {6, 40}) {
    std::vector<Vec3> v;
    const float step = 300.0f / float(cells);
    for (int y = 0; y <= cells; ++y) {
      for (int x = 0; x <= cells; ++x) {
        const float jitter = float(random() % 5) - 2.0f;
        // The file's y and z are exchanged by the loader: the middle value is the depth.
        const float depth = random() % 29 == 0 ? -300.0f : float(random() % 40);
        v.push_back({-150.0f + x * step + jitter, depth, -100.0f + y * step * 0.7f});
      }
    }
    std::vector<Face> faces;
    for (int y = 0; y < cells; ++y) {
      for (int x = 0; x < cells; ++x) {
        const uint16_t a = uint16_t(y * (cells + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + cells + 1),
                       d = uint16_t(c + 1);
        const uint16_t flags = random() % 9 == 0 ? uint16_t(random() % 8) : 7;
        faces.push_back({a, b, d, flags});
        faces.push_back({a, d, c, 7});
        if (random() % 11 == 0) faces.push_back({a, b, d, 7});  // an edge drawn three times
      }
    }
    ScenePtr s = SceneFrom(Main(SimpleObject("Grid", v, faces)));
    s->Meshes[1].FrameMatrices[0] = IdentityMatrix;
    s->CameraTrack[0] = Front;
    s->FrameCount = 1;
    for (uint8_t k : {1, 2, 40, 127, 128, 255}) {
      TestSurface got(320, 200, 8), want(320, 200, 8);
      for (uint32_t i = 0; i < got.Pixels.Size; ++i) got.Pixels.Data[i] = uint8_t(150 + random() % 106);
      std::memcpy(want.Pixels.Data, got.Pixels.Data, got.Pixels.Size);
      RenderScene(*s, got, 0, k, true);
      const ViewEntry* e = reinterpret_cast<const ViewEntry*>(s->Meshes[1].ViewBuffer.Data);
      auto edge = [&](uint16_t i, uint16_t j) {
        if (!(e[i].Z > 1.0f) && !(e[j].Z > 1.0f)) return;
        const ScreenSegment g = ClipNear({e[i].X, e[i].Y, e[i].Z}, {e[j].X, e[j].Y, e[j].Z});
        DrawGlowLineReference(want, k, RoundCoordinate(g.X1), RoundCoordinate(g.Y1), RoundCoordinate(g.X2),
                              RoundCoordinate(g.Y2));
      };
      int drawn = 0;
      for (const Face& f : faces) {
        const ViewEntry &a = e[f[0]], &b = e[f[1]], &c = e[f[2]];
        if (IsBackFace(a.ScreenX, a.ScreenY, b.ScreenX, b.ScreenY, c.ScreenX, c.ScreenY)) continue;
        ++drawn;
        if (f[3] & 4) edge(f[0], f[1]);
        if (f[3] & 2) edge(f[1], f[2]);
        if (f[3] & 1) edge(f[0], f[2]);
      }
      EXPECT_GT(drawn, int(faces.size()) / 2) << cells;
      EXPECT_TRUE(SamePixels(got, want)) << cells << " cells, k " << int(k);
    }
  }
}

TEST_P(EveryKernelSet, RenderVertexAndFacePassesGiveThePortableViewAndBytes) {
  // Meshes of a few vertices to some dozens (eight a step and the ones left over), placed and
  // seen from many sides, with vertices behind the eye, on the near plane, far off, infinite
  // and NaN, faces that name a vertex the mesh lacks, and more faces than one step of the
  // face pass takes: the same view entries (NaN for NaN) and the same bytes as the Portable set.
  std::mt19937 random(8);
  auto coordinate = [&]() {
    switch (random() % 24) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return std::numeric_limits<float>::infinity();
      case 2: return -3e30f;
      case 3: return -254.0f;  // on the near plane from the front
      default: return float(int(random() % 80001) - 40000) / 160.0f;
    }
  };
  for (int count : {3, 8, 13, 64, 101}) {
    std::vector<Vec3> v(static_cast<size_t>(count));
    for (Vec3& p : v) p = {coordinate(), coordinate(), coordinate()};
    std::vector<Face> faces(static_cast<size_t>(3 * count));
    for (Face& f : faces) {
      f = {uint16_t(random() % count), uint16_t(random() % count), uint16_t(random() % count), uint16_t(random() % 8)};
      if (random() % 17 == 0) f[random() % 3] = uint16_t(count + random() % 3);
    }
    ScenePtr s = SceneFrom(Main(SimpleObject("Cloud", v, faces, {5.3f, -7.1f, 3.7f})));
    s->FrameCount = 16;
    for (int f = 0; f < 16; ++f) {
      s->Meshes[1].FrameMatrices[f] = EulerMatrix(float(f * 37), float(f * 11), float(f * 71));
      s->Meshes[1].FrameMatrices[f].M[3] = float(f * 13 - 90);
      s->CameraTrack[f] = CameraKey{{float(f * 29 - 200), float(f * 7), -255.0f + f}, {0, float(f), 0}, float(f * 23), 0};
    }
    const uint32_t bytes = 24 * uint32_t(count);
    for (int32_t frame = -1; frame < 16; ++frame) {
      TestSurface portable(320, 200, 8), set(320, 200, 8);
      std::vector<uint8_t> view(bytes);
      OnPortable([&] { RenderScene(*s, portable, frame, 90, frame >= 0); });
      std::memcpy(view.data(), s->Meshes[1].ViewBuffer.Data, bytes);
      RenderScene(*s, set, frame, 90, frame >= 0);
      const ViewEntry* got = reinterpret_cast<const ViewEntry*>(s->Meshes[1].ViewBuffer.Data);
      const ViewEntry* want = reinterpret_cast<const ViewEntry*>(view.data());
      for (int j = 0; j < count; ++j) {
        for (auto field : {&ViewEntry::X, &ViewEntry::Y, &ViewEntry::Z}) {
          const float a = got[j].*field, b = want[j].*field;
          ASSERT_TRUE(std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b)))
              << count << " vertices, frame " << frame << ", vertex " << j << ": " << a << " against " << b;
        }
        ASSERT_EQ(got[j].ScreenX, want[j].ScreenX) << count << " vertices, frame " << frame << ", vertex " << j;
        ASSERT_EQ(got[j].ScreenY, want[j].ScreenY) << count << " vertices, frame " << frame << ", vertex " << j;
        ASSERT_EQ(got[j].Depth, want[j].Depth) << count << " vertices, frame " << frame << ", vertex " << j;
      }
      EXPECT_TRUE(SamePixels(set, portable)) << count << " vertices, frame " << frame;
    }
  }
}

TEST_P(EveryKernelSet, RenderBackFacesAndBadIndicesAreSkipped) {
  ScenePtr front = TriangleScene({{0, 1, 2, 7}});
  ScenePtr back = TriangleScene({{0, 2, 1, 7}});
  ScenePtr mixed = TriangleScene({{0, 1, 3, 7}, {9999, 0, 1, 7}, {0, 1, 2, 7}, {0, 2, 1, 7}});
  TestSurface f(320, 200, 8), b(320, 200, 8), m(320, 200, 8);
  RenderScene(*front, f, 0, 40, true);
  RenderScene(*back, b, 0, 40, true);
  RenderScene(*mixed, m, 0, 40, true);
  EXPECT_FALSE(f.Blank());
  EXPECT_TRUE(b.Blank());
  EXPECT_TRUE(SamePixels(m, f));
  // Faces of a mesh without vertices, more than eight: nothing to look at.
  ScenePtr empty = SceneFrom(Main(SimpleObject("None", {}, std::vector<Face>(9, Face{0, 1, 2, 7}))));
  empty->Meshes[1].FrameMatrices[0] = IdentityMatrix;
  empty->CameraTrack[0] = Front;
  empty->FrameCount = 1;
  TestSurface e(320, 200, 8);
  RenderScene(*empty, e, 0, 40, true);
  EXPECT_TRUE(e.Blank());
}

TEST_P(EveryKernelSet, RenderDegenerateFacesAreDrawn) {
  // Three points on one line: the winding value is 0, not negative.
  ScenePtr s = SceneFrom(Main(SimpleObject("Line", {{0, 0, 0}, {25, 0, 0}, {50, 0, 0}}, {{0, 1, 2, 7}})));
  s->Meshes[1].FrameMatrices[0] = IdentityMatrix;
  s->CameraTrack[0] = Front;
  s->FrameCount = 1;
  TestSurface c(320, 200, 8);
  RenderScene(*s, c, 0, 40, true);
  EXPECT_GT(c.At(185, 100), 0);
}

TEST_P(EveryKernelSet, RenderKeyFrameIsFrameModFrameCount) {
  ScenePtr s = TriangleScene({{0, 1, 2, 7}}, 0, 100);
  for (int f = 0; f < 100; ++f) s->CameraTrack[f] = f == 50 ? Front : Away;
  TestSurface k250(320, 200, 8), k50(320, 200, 8), k249(320, 200, 8), negative(320, 200, 8);
  RenderScene(*s, k250, 250, 40, true);
  RenderScene(*s, k50, 50, 40, true);
  RenderScene(*s, k249, 249, 40, true);
  RenderScene(*s, negative, -50, 40, true);  // −50 mod 100 counts from the end: key 50
  EXPECT_FALSE(k250.Blank());
  EXPECT_TRUE(SamePixels(k250, k50));
  EXPECT_TRUE(k249.Blank());
  EXPECT_TRUE(SamePixels(negative, k50));
}

TEST_P(EveryKernelSet, RenderNothingWithoutFrames) {
  for (int32_t frames : {0, -1, -100}) {
    ScenePtr s = TriangleScene({{0, 1, 2, 7}}, 0, frames);
    TestSurface c(320, 200, 8);
    RenderScene(*s, c, 7, 40, true);
    EXPECT_TRUE(c.Blank()) << frames;
  }
}

TEST_P(EveryKernelSet, RenderEdgesBehindTheNearPlaneAreNotDrawn) {
  // World z −254.5 is camera z 0.5: every edge has both ends at z ≤ 1.
  ScenePtr s = TriangleScene({{0, 1, 2, 7}}, -254.5f);
  TestSurface c(320, 200, 8);
  RenderScene(*s, c, 0, 40, true);
  EXPECT_TRUE(c.Blank());
}

TEST_P(EveryKernelSet, RenderVerticesOnTheEyePlaneDoNotBreakAnything) {
  // Camera z exactly 0 (world z −255) for a, and a mesh whose frames are all zero.
  ScenePtr s = SceneFrom(Main(SimpleObject("Tri", {{0, -255, 0}, {50, 0, 0}, {0, 0, 50}}, {{0, 1, 2, 7}})));
  TestSurface fixed(320, 200, 8), zero(320, 200, 8);
  RenderScene(*s, fixed, 0, 40, false);
  const ViewEntry* e = reinterpret_cast<const ViewEntry*>(s->Meshes[1].ViewBuffer.Data);
  EXPECT_EQ(e[0].Z, 0.0f);
  EXPECT_FALSE(fixed.Blank());  // the edges from a are cut at z = 1
  s->FrameCount = 1;
  RenderScene(*s, zero, 0, 40, true);
  EXPECT_TRUE(zero.Blank());
}

TEST_P(EveryKernelSet, RenderFixedViewLooksAtTheOrigin) {
  ScenePtr s = SceneFrom(Main(SimpleObject("Tri", {{0, 0, 0}, {50, 0, 0}, {0, 0, 50}}, {{0, 1, 2, 7}})));
  s->FrameCount = 0;  // the fixed view needs no track
  TestSurface c(320, 200, 8);
  RenderScene(*s, c, 0, 40, false);
  const ViewEntry* e = reinterpret_cast<const ViewEntry*>(s->Meshes[1].ViewBuffer.Data);
  EXPECT_EQ(e[0].ScreenX, 160);
  EXPECT_EQ(e[0].ScreenY, 100);
  EXPECT_EQ(e[0].Depth, 255);
  EXPECT_EQ(e[1].ScreenX, 110);
  EXPECT_GT(c.At(160, 100), 0);  // a–b and a–c start at the centre
  EXPECT_EQ(c.At(160, 102), 0);
}

TEST_P(EveryKernelSet, RenderTheShowsScenesLoadAndDraw) {
  for (const char* name : {"trapa", "baller", "tunnel"}) {
    const std::string base = std::string(CORVID_DATA_DIR) + "/" + name;
    if (!std::ifstream(base + ".3ds") || !std::ifstream(base + ".vuc")) {
      GTEST_SKIP() << "the data set is not generated (" << base << ".3ds)";
    }
    ScenePtr s = NewScene();
    LoadScene3DS(*s, base + ".3ds");
    LoadTracks(*s, base + ".vuc");
    EXPECT_GT(s->MeshCount, 0) << name;
    ASSERT_GT(s->FrameCount, 0) << name;
    int drawn = 0;
    for (int32_t f = 0; f < s->FrameCount; f += 17) {
      TestSurface c(320, 200, 8);
      RenderScene(*s, c, f, 40, true);
      drawn += !c.Blank();
    }
    EXPECT_GT(drawn, 0) << name;
  }
}

// Two renderers on two threads, each drawing its own scene of shared edges: the bytes of one
// renderer drawing the frames one after another. Nothing of one renderer's tables (the line
// ends, the edge table) is the other's.
TEST(Render, TwoRenderersOnTwoThreadsDoNotMeet) {
  constexpr int Frames = 24;
  auto grid = [](uint32_t seed, int cells) {
    std::mt19937 random(seed);
    std::vector<Vec3> v;
    for (int y = 0; y <= cells; ++y)
      for (int x = 0; x <= cells; ++x)
        v.push_back({-150.0f + x * 300.0f / cells, float(random() % 40), -100.0f + y * 210.0f / cells});
    std::vector<Face> faces;
    for (int y = 0; y < cells; ++y)
      for (int x = 0; x < cells; ++x) {
        const uint16_t a = uint16_t(y * (cells + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + cells + 1),
                       d = uint16_t(c + 1);
        faces.push_back({a, b, d, 7});
        faces.push_back({a, d, c, 7});
      }
    ScenePtr s = SceneFrom(Main(SimpleObject("Grid", v, faces)));
    s->FrameCount = Frames;
    for (int f = 0; f < Frames; ++f) {
      s->Meshes[1].FrameMatrices[f] = EulerMatrix(float(f * 3), float(f * 5), 0.0f);
      s->CameraTrack[f] = CameraKey{{float(f * 4 - 40), 0, -255.0f}, {0, 0, 0}, float(f), 0};
    }
    return s;
  };
  ScenePtr scenes[2] = {grid(1, 30), grid(2, 23)};
  std::vector<std::vector<uint8_t>> want[2], got[2];
  for (int i = 0; i < 2; ++i)
    for (int f = 0; f < Frames; ++f) {
      TestSurface c(320, 200, 8);
      RenderScene(*scenes[i], c, f, 60, true);
      want[i].emplace_back(c.Pixels.Data, c.Pixels.Data + c.Pixels.Size);
    }
  auto draw = [&](int i) {
    auto renderer = std::make_unique<SceneRenderer>();
    for (int f = 0; f < Frames; ++f) {
      TestSurface c(320, 200, 8);
      renderer->Render(*scenes[i], c, f, 60, true);
      got[i].emplace_back(c.Pixels.Data, c.Pixels.Data + c.Pixels.Size);
    }
  };
  std::thread first(draw, 0), second(draw, 1);
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i)
    for (int f = 0; f < Frames; ++f) EXPECT_TRUE(got[i][f] == want[i][f]) << "scene " << i << ", frame " << f;
}

TEST(KernelSets, TheProbeChoosesTheEmulatedProcessorsSetForThe3dTests) {
  if (!ExpectedKernelSet()) GTEST_SKIP() << "a run on the real processor";
  EXPECT_STREQ(KernelSetName(BestKernelSet()), ExpectedKernelSet());
}

// One instantiation for the whole binary: it runs the EveryKernelSet tests of every file.
INSTANTIATE_FOR_EVERY_KERNEL_SET(EveryKernelSet);
