// 3d/render.cpp: the scene: the camera of the frame, then each mesh's vertex pass and face pass, by the show's renderer or another one.
#include "3d/render.h"

#include <algorithm>

void SceneRenderer::Render(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated) {
  if (!UsableGlowTarget(target)) return;
  const int32_t meshCount = std::clamp(scene.MeshCount, 0, int32_t(MaxMeshes));
  Matrix4 cam;
  int32_t f = 0;
  if (animated) {
    const int32_t frames = std::min(scene.FrameCount, int32_t(MaxFrames));
    if (frames <= 0) return;  // no track data: nothing to place the meshes with
    f = frame % frames;
    if (f < 0) f += frames;
    const CameraKey& key = scene.CameraTrack[f];
    cam = LookAtMatrix(key.Eye, key.Target, float(double(key.Roll) + scene.RollOffset));
  } else {
    cam = LookAtMatrix(FixedEye, Vec3{}, 0.0f);
  }
  // The shares of the intensity last drawn with are kept (the show draws with one).
  if (SharesFor_ != glowIntensity) {
    MakeGlowShares(Once_, glowIntensity);
    MakeGlowShares(Twice_, glowIntensity, 2);
    SharesFor_ = glowIntensity;
  }
  const Window window{target.Width - 2, target.Height - 2};
  // Each mesh's edges read only its own view buffer: its vertex pass can come right before them.
  for (int32_t i = 1; i <= meshCount; ++i) {
    MeshRecord& mesh = scene.Meshes[i];
    if (animated) {
      const Matrix4& mm = mesh.MeshMatrix;
      VertexPass(mesh, MatMul(cam, mesh.FrameMatrices[f]), Vec3{mm.M[3], mm.M[7], mm.M[11]}, window, Tables_.Ends);
    } else {
      VertexPass(mesh, cam, Vec3{}, window, Tables_.Ends);
    }
    FacePass(mesh, target, Once_, Twice_, Tables_);
  }
}

void RenderScene(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated) {
  // The show's one renderer, in static storage: nothing is allocated while the show runs.
  static SceneRenderer renderer;
  renderer.Render(scene, target, frame, glowIntensity, animated);
}
