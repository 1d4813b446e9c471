// 3d/render.h: the glowing wireframe renderer: a Scene3D frame as additive light dots in an 8-bit surface.
//
// Per frame: the camera matrix from the frame's key, every vertex into camera space and onto
// the screen (focal factor 256, centre (160, 100)), a back-face test per face, and for each
// edge marked visible a cut at the near plane z = 1, a projection, a clip against the surface
// and a line of 3 × 3 glow dots. The target's bytes are only added to (with saturation).
#pragma once
#include <cstdint>

#include "3d/math.h"
#include "3d/scene3d.h"
#include "gfx/surface.h"

// One vertex in a mesh's ViewBuffer.
struct ViewEntry {
  float X, Y, Z;         // camera space
  int32_t ScreenX;       // round(256 x / z) + 160
  int32_t ScreenY;       // round(256 y / z) + 100
  int32_t Depth;         // round(z), kept but not used for drawing
};
static_assert(sizeof(ViewEntry) == 24);

// The eye of the fixed view (looking at the origin, roll 0) used when not animated.
inline constexpr Vec3 FixedEye{0.0f, 0.0f, -255.0f};

// Draws key frame (frame mod FrameCount) of the scene into the 8-bit target. Animated: the
// camera track and the meshes' frame matrices; otherwise the vertices as loaded seen from
// FixedEye. Nothing is drawn when the scene has no frames (FrameCount ≤ 0, animated only) or
// the target is not an 8-bit surface of at least 3 × 3 pixels. Faces that name a vertex the
// mesh does not have are skipped.
// Not to be run on two threads at once: the vertices' screen end points share one table.
void RenderScene(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated);

// Whether the processor runs the AVX-512 loops of the vertex pass and the front faces, and
// whether RenderScene uses them (the plain loops otherwise; both give the same bytes).
extern const bool RenderAvx512Available;
extern bool RenderAvx512;

// (xa − xb)(yc − yb) − (xc − xb)(ya − yb) < 0, in wrapping 32-bit integer arithmetic.
bool IsBackFace(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc);

// Screen end points (160 − 256 x / z, 100 − 256 y / z) of an edge whose ends with z ≤ 1 have
// been moved along it onto the near plane z = 1.
struct ScreenSegment {
  float X1, Y1, X2, Y2;
};
ScreenSegment ClipNear(Vec3 a, Vec3 b);

// Clips the segment to the window 1 … Width − 2, 1 … Height − 2 (parametric, 32-bit reals).
// False when nothing of it is inside; otherwise both ends lie inside the window afterwards (a
// first end outside is moved to where the segment enters).
bool ClipSegment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Surface& target);

// A line of glow dots of intensity k from (x1, y1) to (x2, y2), clipped; a zero-length line
// draws nothing.
void DrawGlowLine(Surface& target, uint8_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// One glow dot: k added to the 3 × 3 block around (x, y); outer bytes saturate at 255, the
// centre gets k twice and tops out at 254. Nothing outside 1 … Width − 2, 1 … Height − 2.
void PlotGlow(Surface& target, int32_t x, int32_t y, uint8_t k);
