// bench/3d/bench_3d.cpp: time of one RenderScene frame (show scenes and a synthetic mesh) and of one ball swarm or fountain frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "3d/balls.h"
#include "3d/load3ds.h"
#include "3d/random.h"
#include "3d/render.h"
#include "3d/tracks.h"
#include "gfx/kernel_set.h"
#include "platform/pc/files.h"
#include "tests/3d/chunks.h"

namespace {
// Draws one frame per iteration and times only that, with scenes, sprites and targets prepared
// before each timed loop. The scene benchmarks clear an 8-bit target before every RenderScene
// call, while the ball benchmarks draw on a 32-bit target that is not cleared between frames. The
// ball benchmarks work through globals: RandomSeed is set before InitSwarm, and BallPicture points
// into a BallSprite that has to stay alive while the loop runs. A show scene whose data files
// cannot be opened is reported as skipped.
struct Target {
  Surface S;
  Target(int32_t depth) { Create(S, 320, 200, depth, 1); }
  ~Target() { S.Destroy(); }
};

// A sphere of rings × segments quads (two faces each, all three edges visible) in front of the camera.
Scene3D* SphereScene(int rings, int segments, int32_t* edges) {
  std::vector<Vec3> points;
  // There are rings + 1 rows of points, and each pole gets a whole row: at r = 0 the sine is 0, so
  // every point of the row falls on (0, 0, 90).
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      double a = M_PI * r / rings, b = 2 * M_PI * s / segments;
      points.push_back({float(90 * std::sin(a) * std::cos(b)), float(90 * std::sin(a) * std::sin(b)),
                        float(90 * std::cos(a))});
    }
  std::vector<Face> faces;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // The modulo closes the ring: with 50 segments, s = 49 takes its right-hand neighbour from
      // column 0 of the same row. Indices are 16-bit, so (rings + 1) × segments must not exceed
      // 65536; 30 × 50 needs 1550 points.
      uint16_t p = uint16_t(r * segments + s), q = uint16_t(r * segments + (s + 1) % segments);
      uint16_t p2 = uint16_t(p + segments), q2 = uint16_t(q + segments);
      faces.push_back({p, q, p2, 7});
      faces.push_back({q, q2, p2, 7});
    }
  *edges = rings * segments * 2 * 3;
  auto* scene = new Scene3D();
  // The sphere goes through the loader as an in-memory chunk tree, so no file is needed.
  LoadScene3DSData(*scene, BlockOf(Main(Named("Ball", TriMesh(Vertices(points) + Faces(faces))))), "sphere.3ds");
  scene->FrameCount = 1;
  scene->Meshes[1].FrameMatrices[0] = IdentityMatrix;
  scene->CameraTrack[0] = CameraKey{{0, 0, -255}, {0, 0, 0}, 0, 0};
  return scene;
}

void BM_RenderSphere(benchmark::State& state) {
  int32_t edges = 0;
  Scene3D* scene = SphereScene(int(state.range(0)), int(state.range(1)), &edges);
  Target t(8);
  for (auto _ : state) {
    ClearSurface(t.S);
    RenderScene(*scene, t.S, 0, 40, true);
    // Byte 32160 is row 100, column 160 of the 8-bit picture (100 × 320 + 160), its centre.
    // Handing it over keeps the drawing from being optimised away.
    benchmark::DoNotOptimize(t.S.Pixels.Data[32160]);
  }
  state.counters["edges"] = edges;  // about half of them on front faces
  ReleaseScene3D(*scene);
  delete scene;
}
BENCHMARK(BM_RenderSphere)->Args({30, 50})->Args({20, 40})->Unit(benchmark::kMicrosecond);

void BM_RenderShowScene(benchmark::State& state, const char* name) {
  // Through the program's own look-up of the data set: this build's, unless CORVID_DATA names another.
  setenv("CORVID_DATA", CORVID_DATA_DIR, 0);
  const std::string base = std::string("data\\") + name;
  if (!std::ifstream(DosPath(base + ".3ds")) || !std::ifstream(DosPath(base + ".vuc"))) {
    state.SkipWithError("data set not generated");
    return;
  }
  auto* scene = new Scene3D();
  LoadScene3DS(*scene, base + ".3ds");
  LoadTracks(*scene, base + ".vuc");
  Target t(8);
  int32_t frame = 0;
  for (auto _ : state) {
    ClearSurface(t.S);
    RenderScene(*scene, t.S, frame++, 40, true);
    benchmark::DoNotOptimize(t.S.Pixels.Data[32160]);
  }
  state.counters["meshes"] = scene->MeshCount;
  ReleaseScene3D(*scene);
  delete scene;
}
BENCHMARK_CAPTURE(BM_RenderShowScene, trapa, "trapa")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RenderShowScene, baller, "baller")->Unit(benchmark::kMicrosecond);

// A 24 × 24 glow like the show's ball.
struct BallSprite {
  Surface S;
  BallSprite() {
    Create(S, 24, 24, 32, 1);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        // The centre lies between pixels 11 and 12. Pixel (11, 11) is about 0.059 of the radius
        // away and gets 239; a corner is at about 1.36 and gets 0.
        double r = std::hypot(x - 11.5, y - 11.5) / 12;
        uint8_t v = uint8_t(r < 1 ? 255 * (1 - r) : 0);
        std::memset(S.Pixels.Data + (y * 24 + x) * 4, v, 3);
      }
    BallPicture = &S;
  }
  ~BallSprite() { S.Destroy(); }
};

void BM_BallSwarm(benchmark::State& state) {
  RandomSeed = 0;
  InitSwarm();
  BallSprite ball;
  Target t(32);
  int32_t ticks = 0;
  for (auto _ : state) BallSwarm(t.S, 1.0f, 1.0f, ticks++);
}
BENCHMARK(BM_BallSwarm)->Unit(benchmark::kMicrosecond);

void BM_BallFountain(benchmark::State& state) {
  RandomSeed = 0;
  InitSwarm();
  InitFountain();
  BallSprite ball;
  Target t(32);
  int32_t ticks = 0;
  for (auto _ : state) {
    // The second argument starts again every 700 frames while the third keeps rising: frame 701
    // passes 1 and 701.
    BallFountain(t.S, ticks % 700, ticks);
    ++ticks;
  }
}
BENCHMARK(BM_BallFountain)->Unit(benchmark::kMicrosecond);
}  // namespace

// The best kernel set of the processor, as the show's start-up chooses it.
int main(int argc, char** argv) {
  ChooseKernelSet();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
