// 3d/render.cpp: vertex pass, back-face test, near-plane cut, clipped lines of 3 × 3 glow dots.
#include "3d/render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "3d/bytes.h"

namespace {
constexpr double FocalFactor = 256.0;
constexpr float NearPlane = 1.0f;

// An 8-bit surface whose block holds Height lines of Pitch bytes, each at least Width long.
bool UsableGlowTarget(const Surface& s) {
  return s.Depth == 8 && s.Width >= 3 && s.Height >= 3 && s.Pixels.Data &&
         s.Pitch >= uint32_t(s.Width) && uint64_t(s.Pitch) * uint32_t(s.Height) <= s.Pixels.Size;
}

inline void AddOuter(uint8_t& b, int k) {
  int v = b + k;
  b = uint8_t(v > 255 ? 255 : v);
}

// The dot at c; rows Stride bytes apart (320 on the show's surface: offsets −321 … +321).
inline void GlowAt(uint8_t* c, ptrdiff_t stride, int k) {
  AddOuter(c[-stride - 1], k);
  AddOuter(c[-stride], k);
  AddOuter(c[-stride + 1], k);
  AddOuter(c[-1], k);
  int v = c[0] + k;
  if (v > 255) v = 254;
  v += k;
  if (v > 255) v = 254;
  c[0] = uint8_t(v);
  AddOuter(c[1], k);
  AddOuter(c[stride - 1], k);
  AddOuter(c[stride], k);
  AddOuter(c[stride + 1], k);
}

// The decision-value walk of a line: the major coordinate steps by +1 up to majorEnd, the minor
// one by step whenever the decision value says so; a dot at the start and after every step.
template <class Dot>
void StepLine(int32_t major, int32_t minor, int32_t majorEnd, int32_t step, int32_t dMajor, int32_t dMinor, Dot dot) {
  int32_t d = 2 * dMinor - dMajor;
  dot(major, minor);
  while (major < majorEnd) {
    ++major;
    if (d >= 0) {
      minor += step;
      d += 2 * (dMinor - dMajor);
    } else {
      d += 2 * dMinor;
    }
    dot(major, minor);
  }
}

// The dots of a clipped line (both ends inside the window). FixedStride 0: the stride given.
template <ptrdiff_t FixedStride>
void LineDots(uint8_t* pixels, ptrdiff_t givenStride, int k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const ptrdiff_t stride = FixedStride ? FixedStride : givenStride;
  auto dot = [&](int32_t x, int32_t y) { GlowAt(pixels + ptrdiff_t(y) * stride + x, stride, k); };
  const int32_t adx = std::abs(x1 - x2), ady = std::abs(y1 - y2);
  if (adx == 0 && ady == 0) return;
  if (ady == 0) {
    for (int32_t x = std::min(x1, x2), last = std::max(x1, x2); x <= last; ++x) dot(x, y1);
  } else if (adx == 0) {
    for (int32_t y = std::min(y1, y2), last = std::max(y1, y2); y <= last; ++y) dot(x1, y);
  } else if (ady < adx) {
    const bool forward = x1 < x2;
    const int32_t x = forward ? x1 : x2, y = forward ? y1 : y2, ex = forward ? x2 : x1, ey = forward ? y2 : y1;
    StepLine(x, y, ex, y < ey ? 1 : -1, adx, ady, [&](int32_t a, int32_t b) { dot(a, b); });
  } else if (ady > adx) {
    const bool forward = y1 < y2;
    const int32_t x = forward ? x1 : x2, y = forward ? y1 : y2, ex = forward ? x2 : x1, ey = forward ? y2 : y1;
    StepLine(y, x, ey, x < ex ? 1 : -1, ady, adx, [&](int32_t a, int32_t b) { dot(b, a); });
  } else {
    int32_t x = x1, y = y1, ey = y2;
    if (!(x1 < x2)) x = x2, y = y2, ey = y1;
    const int32_t ystep = y < ey ? 1 : -1;
    for (int32_t n = 0; n <= adx; ++n, ++x, y += ystep) dot(x, y);
  }
}

ViewEntry LoadEntry(const MeshRecord& mesh, uint32_t j) {
  ViewEntry e;
  std::memcpy(&e, mesh.ViewBuffer.Data + 24 * size_t(j), sizeof e);
  return e;
}

Vec3 LoadVertex(const MeshRecord& mesh, uint32_t j) {
  const uint8_t* p = mesh.VertexBlock.Data + 2 + 12 * size_t(j);
  return Vec3{ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8)};
}

void VertexPass(MeshRecord& mesh, const Matrix4& m, Vec3 origin) {
  const uint32_t count = MeshVertexCount(mesh);
  for (uint32_t j = 0; j < count; ++j) {
    Vec3 p = TransformPoint(m, VecSub(LoadVertex(mesh, j), origin));
    ViewEntry e{p.x, p.y, p.z, RoundCoordinate(FocalFactor * p.x / p.z) + 160,
                RoundCoordinate(FocalFactor * p.y / p.z) + 100, RoundCoordinate(p.z)};
    std::memcpy(mesh.ViewBuffer.Data + 24 * size_t(j), &e, sizeof e);
  }
}

void DrawEdge(Surface& target, uint8_t k, const ViewEntry& a, const ViewEntry& b) {
  if (!(a.Z > NearPlane) && !(b.Z > NearPlane)) return;
  ScreenSegment s = ClipNear(Vec3{a.X, a.Y, a.Z}, Vec3{b.X, b.Y, b.Z});
  DrawGlowLine(target, k, RoundCoordinate(s.X1), RoundCoordinate(s.Y1), RoundCoordinate(s.X2),
               RoundCoordinate(s.Y2));
}

void FacePass(const MeshRecord& mesh, Surface& target, uint8_t k) {
  const uint32_t vertices = MeshVertexCount(mesh);
  const uint32_t faces = MeshFaceCount(mesh);
  for (uint32_t i = 0; i < faces; ++i) {
    const uint8_t* f = mesh.FaceBlock.Data + 2 + 8 * size_t(i);
    const uint32_t a = ReadU16LE(f), b = ReadU16LE(f + 2), c = ReadU16LE(f + 4), flags = ReadU16LE(f + 6);
    if (a >= vertices || b >= vertices || c >= vertices) continue;  // names a vertex the mesh lacks
    const ViewEntry va = LoadEntry(mesh, a), vb = LoadEntry(mesh, b), vc = LoadEntry(mesh, c);
    if (IsBackFace(va.ScreenX, va.ScreenY, vb.ScreenX, vb.ScreenY, vc.ScreenX, vc.ScreenY)) continue;
    if (flags & 4) DrawEdge(target, k, va, vb);
    if (flags & 2) DrawEdge(target, k, vb, vc);
    if (flags & 1) DrawEdge(target, k, va, vc);
  }
}
}  // namespace

bool IsBackFace(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc) {
  uint32_t left = (uint32_t(xa) - uint32_t(xb)) * (uint32_t(yc) - uint32_t(yb));
  uint32_t right = (uint32_t(xc) - uint32_t(xb)) * (uint32_t(ya) - uint32_t(yb));
  return int32_t(left - right) < 0;
}

ScreenSegment ClipNear(Vec3 a, Vec3 b) {
  if (a.z <= NearPlane) {
    float t = float((1.0 - a.z) / (double(b.z) - a.z));
    a.x = float(a.x + (double(b.x) - a.x) * t);
    a.y = float(a.y + (double(b.y) - a.y) * t);
    a.z = NearPlane;
  }
  if (b.z <= NearPlane) {
    float t = float((1.0 - b.z) / (double(a.z) - b.z));
    b.x = float(b.x + (double(a.x) - b.x) * t);
    b.y = float(b.y + (double(a.y) - b.y) * t);
    b.z = NearPlane;
  }
  return ScreenSegment{float(160.0 - FocalFactor * a.x / a.z), float(100.0 - FocalFactor * a.y / a.z),
                       float(160.0 - FocalFactor * b.x / b.z), float(100.0 - FocalFactor * b.y / b.z)};
}

bool ClipSegment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Surface& target) {
  const int64_t right = int64_t(target.Width) - 2, bottom = int64_t(target.Height) - 2;
  if (right < 1 || bottom < 1) return false;
  auto inside = [&](int32_t x, int32_t y) { return x >= 1 && x <= right && y >= 1 && y <= bottom; };
  if (inside(x1, y1) && inside(x2, y2)) return true;  // the four tests would change nothing
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  float t0 = 0.0f, t1 = 1.0f;
  auto test = [&](int64_t p, int64_t q) {
    if (p < 0) {
      float r = float(double(q) / double(p));
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else if (p > 0) {
      float r = float(double(q) / double(p));
      if (r < t0) return false;
      if (r < t1) t1 = r;
    } else if (q < 0) {
      return false;
    }
    return true;
  };
  if (!test(-dx, x1 - int64_t(1)) || !test(dx, right - x1) || !test(-dy, y1 - int64_t(1)) ||
      !test(dy, bottom - y1)) {
    return false;
  }
  int64_t sx = x1, sy = y1, ex = x2, ey = y2;
  if (t1 < 1.0f) {
    ex = x1 + int64_t(std::nearbyint(double(t1) * double(dx)));
    ey = y1 + int64_t(std::nearbyint(double(t1) * double(dy)));
  }
  if (t0 > 0.0f) {
    sx = x1 + int64_t(std::nearbyint(double(t0) * double(dx)));
    sy = y1 + int64_t(std::nearbyint(double(t0) * double(dy)));
  }
  // The 32-bit parameters can miss the border by a pixel or more on very long segments.
  x1 = int32_t(std::clamp<int64_t>(sx, 1, right));
  y1 = int32_t(std::clamp<int64_t>(sy, 1, bottom));
  x2 = int32_t(std::clamp<int64_t>(ex, 1, right));
  y2 = int32_t(std::clamp<int64_t>(ey, 1, bottom));
  return true;
}

void DrawGlowLine(Surface& target, uint8_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if ((x1 < 0 && x2 < 0) || (x1 > 319 && x2 > 319) || (y1 < 0 && y2 < 0) || (y1 > 199 && y2 > 199)) return;
  if (!UsableGlowTarget(target) || !ClipSegment(x1, y1, x2, y2, target)) return;
  if (target.Pitch == 320) {
    LineDots<320>(target.Pixels.Data, 320, k, x1, y1, x2, y2);
  } else {
    LineDots<0>(target.Pixels.Data, ptrdiff_t(target.Pitch), k, x1, y1, x2, y2);
  }
}

void PlotGlow(Surface& target, int32_t x, int32_t y, uint8_t k) {
  if (!UsableGlowTarget(target) || x < 1 || y < 1 || x > target.Width - 2 || y > target.Height - 2) return;
  GlowAt(target.Pixels.Data + ptrdiff_t(y) * target.Pitch + x, ptrdiff_t(target.Pitch), k);
}

void RenderScene(Scene3D& scene, Surface& target, int32_t frame, uint8_t glowIntensity, bool animated) {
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
  for (int32_t i = 1; i <= meshCount; ++i) {
    MeshRecord& mesh = scene.Meshes[i];
    if (animated) {
      const Matrix4& mm = mesh.MeshMatrix;
      VertexPass(mesh, MatMul(cam, mesh.FrameMatrices[f]), Vec3{mm.M[3], mm.M[7], mm.M[11]});
    } else {
      VertexPass(mesh, cam, Vec3{});
    }
  }
  for (int32_t i = 1; i <= meshCount; ++i) FacePass(scene.Meshes[i], target, glowIntensity);
}
