// fuzz/fuzz_tracks.cpp: libFuzzer target: any bytes as a track file for a three-mesh scene, then frames through the renderer.
#include <cstddef>
#include <cstdint>

#include "3d/render.h"
#include "3d/tracks.h"
#include "gfx/surface.h"
#include "platform/pc/output.h"
#include "tests/3d/chunks.h"

namespace {
struct FuzzExit {};
[[noreturn]] void ThrowOnExit(int) { throw FuzzExit{}; }

// Three small meshes named as a track file would name them.
Scene3D* NewScene3() {
  auto* scene = new Scene3D();
  const std::vector<Vec3> v = {{0, 0, 0}, {50, 0, 0}, {0, 0, 50}, {30, 30, 30}};
  const std::vector<Face> f = {{0, 1, 2, 7}, {0, 2, 1, 7}, {1, 2, 3, 5}, {3, 0, 1, 2}};
  LoadScene3DSData(*scene, BlockOf(Main(SimpleObject("Stairs", v, f) + SimpleObject("Rail", v, f, {5, 5, 5}) +
                                        SimpleObject("Post", v, f))),
                   "fuzz.3ds");
  return scene;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene3D* scene = NewScene3();
  static Surface* target = [] {
    auto* s = new Surface();
    Create(*s, 320, 200, 8, 1);
    return s;
  }();
  SetExitHandler(ThrowOnExit);  // a fatal run-time error must not end the fuzzer
  try {
    LoadTracksData(*scene, data, size);
    ClearSurface(*target);
    const int32_t frame = size ? data[0] * 7 : 0;
    RenderScene(*scene, *target, frame, 40, true);
    RenderScene(*scene, *target, -frame, 255, true);
  } catch (const FuzzExit&) {
  }
  return 0;
}
