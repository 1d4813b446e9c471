// 3d/render.h: the glowing wireframe renderer: a Scene3D frame as additive light dots in an 8-bit surface.
//
// Per frame: the camera matrix from the frame's key, every vertex into camera space and onto
// the screen (focal factor 256, centre (160, 100)), a back-face test per face, and for each
// edge marked visible a cut at the near plane z = 1, a projection, a clip against the surface
// and a line of 3 × 3 glow dots. The target's bytes are only added to (with saturation).
// The parts: the glow lines (3d/glow.h), the edge list and the near cut (3d/edges.h), the vertex
// and face passes (3d/passes.h, by kernel set: 3d/kernels.h), the scene (here).
#pragma once
#include <cstdint>

#include "3d/edges.h"
#include "3d/glow.h"
#include "3d/math.h"
#include "3d/passes.h"
#include "3d/scene3d.h"
#include "3d/view.h"
#include "gfx/surface.h"

// The eye of the fixed view (looking at the origin, roll 0) used when not animated.
inline constexpr Vec3 FixedEye{0.0f, 0.0f, -255.0f};

// A renderer with its own working tables (some 600 KB: keep it in static storage or on the
// heap): renderers on different threads do not meet, as long as each draws its own scene.
class SceneRenderer {
 public:
  // Draws key frame (frame mod FrameCount) of the scene into the 8-bit target. Animated: the
  // camera track and the meshes' frame matrices; otherwise the vertices as loaded seen from
  // FixedEye. Nothing is drawn when the scene has no frames (FrameCount ≤ 0, animated only) or
  // the target is not an 8-bit surface of at least 3 × 3 pixels. Faces that name a vertex the
  // mesh does not have are skipped.
  void Render(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated);

 private:
  MeshTables Tables_;
  GlowShares Once_, Twice_;
  int SharesFor_ = -1;
};

// SceneRenderer::Render with the show's one renderer: not to be run on two threads at once.
void RenderScene(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated);
