// fuzz/fuzz_3ds.cpp: libFuzzer target: any bytes as a 3DS file, then a frame of what loaded through the renderer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "3d/load3ds.h"
#include "3d/render.h"
#include "gfx/kernel_set.h"
#include "gfx/surface.h"

// The renderer's loops of the best kernel set the processor has, as in the show.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ChooseKernelSet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene3D* scene = new Scene3D();
  static Surface* target = [] {
    auto* s = new Surface();
    Create(*s, 320, 200, 8, 1);
    return s;
  }();
  if (size > 1 << 20) return 0;
  MemoryBlock file = AllocateBlock(uint32_t(size));
  if (size) std::memcpy(file.Data, data, size);
  LoadScene3DSData(*scene, file, "fuzz.3ds");

  // The fixed view, then one animated frame with every mesh in place.
  ClearSurface(*target);
  RenderScene(*scene, *target, 0, 40, false);
  scene->FrameCount = 1;
  scene->CameraTrack[0] = CameraKey{{0, 0, -255}, {0, 0, 0}, 0, 0};
  for (int i = 1; i <= scene->MeshCount; ++i) scene->Meshes[i].FrameMatrices[0] = IdentityMatrix;
  RenderScene(*scene, *target, 3, 40, true);
  ReleaseScene3D(*scene);
  return 0;
}
