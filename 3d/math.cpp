// 3d/math.cpp: vector and matrix operations in double precision, stored as floats.
#include "3d/math.h"

#include <cmath>
#include <numbers>

#include "gfx/options.h"
#include "gfx/trig.h"

// Builds the renderer's camera and rotation matrices and applies them to points. LookAtMatrix and
// EulerMatrix turn degrees into radians, take sines and cosines and lay out the rows; MatMul
// chains matrices and TransformPoint applies the result. The functions share no state, so calls
// need no order. Results are rounded to float between steps, so regrouping a formula can change
// the last bits.
const Matrix4 IdentityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Vec3 MakeVec(float x, float y, float z) { return Vec3{x, y, z}; }

Vec3 VecAdd(Vec3 a, Vec3 b) {
  return Vec3{float(double(a.x) + b.x), float(double(a.y) + b.y), float(double(a.z) + b.z)};
}

Vec3 VecSub(Vec3 a, Vec3 b) {
  return Vec3{float(double(a.x) - b.x), float(double(a.y) - b.y), float(double(a.z) - b.z)};
}

Vec3 VecScale(Vec3 v, float s) {
  return Vec3{float(double(v.x) * s), float(double(v.y) * s), float(double(v.z) * s)};
}

float VecLength(Vec3 v) {
  double x = v.x, y = v.y, z = v.z;
  return float(std::sqrt(x * x + y * y + z * z));
}

Vec3 Normalize(Vec3 v) {
  float length = VecLength(v);
  // Written as a negated test because NaN fails every comparison and so also leaves here, before
  // the division.
  if (!(length > 0.0f)) return Vec3{};  // zero (or NaN) length: no direction
  double l = length;
  return Vec3{float(v.x / l), float(v.y / l), float(v.z / l)};
}

Vec3 CrossNormalized(Vec3 a, Vec3 b) {
  double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  Vec3 c{float(ay * bz - az * by), float(az * bx - ax * bz), float(ax * by - ay * bx)};
  return Normalize(c);
}

Matrix4 MakeMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                   float m8, float m9, float m10, float m11, float m12, float m13, float m14,
                   float m15) {
  return Matrix4{{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}};
}

// Row r of a meets column k of b, so on a point the product acts as b first, then a.
Matrix4 MatMul(const Matrix4& a, const Matrix4& b) {
  Matrix4 c;
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      double s = double(a.M[4 * r + 0]) * b.M[k];
      s += double(a.M[4 * r + 1]) * b.M[4 + k];
      s += double(a.M[4 * r + 2]) * b.M[8 + k];
      s += double(a.M[4 * r + 3]) * b.M[12 + k];
      c.M[4 * r + k] = float(s);
    }
  }
  return c;
}

Vec3 TransformPoint(const Matrix4& m, Vec3 p) {
  double x = p.x, y = p.y, z = p.z;
  return Vec3{float(m.M[0] * x + m.M[1] * y + m.M[2] * z + m.M[3]),
              float(m.M[4] * x + m.M[5] * y + m.M[6] * z + m.M[7]),
              float(m.M[8] * x + m.M[9] * y + m.M[10] * z + m.M[11])};
}

double DegreesToRadians(double degrees) { return degrees * 2.0 * std::numbers::pi / 360.0; }

Matrix4 LookAtMatrix(Vec3 eye, Vec3 target, float roll) {
  double r = DegreesToRadians(roll);
  Vec3 up{float(Sine(r)), float(-Cosine(r)), 0.0f};
  Vec3 f = Normalize(VecSub(target, eye));
  // With roll 0, eye (0, 0, −255) and the origin as target, f is (0, 0, 1) and right is (−1, 0,
  // 0): camera x runs against world x. When f is parallel to up this product is zero, and the
  // first two rows of the rotation become zero with it.
  Vec3 right = Normalize(CrossNormalized(up, f));
  Vec3 u = Normalize(CrossNormalized(right, f));
  Matrix4 rot = MakeMatrix(right.x, right.y, right.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0,  //
                           0, 0, 0, 1);
  // The eye has to be moved to the origin before the axes are turned, hence t on the right of the
  // product.
  Matrix4 t = MakeMatrix(1, 0, 0, -eye.x, 0, 1, 0, -eye.y, 0, 0, 1, -eye.z, 0, 0, 0, 1);
  return MatMul(rot, t);
}

Matrix4 EulerMatrix(float a, float b, float c) {
  double ra = DegreesToRadians(a), rb = DegreesToRadians(b), rc = DegreesToRadians(c);
  double ca = Cosine(ra), sa = Sine(ra);
  double cb = Cosine(rb), sb = Sine(rb);
  double cc = Cosine(rc), sc = Sine(rc);
  return MakeMatrix(float(cc * cb), float(ca * sc - sa * sb * cc), float(-sa * sc - ca * sb * cc), 0,
                    float(-sc * cb), float(ca * cc + sa * sb * sc), float(-sa * cc + ca * sb * sc), 0,
                    float(sb), float(sa * cb), float(ca * cb), 0,  //
                    0, 0, 0, 1);
}

float DegToRad(int32_t n) {
  // The remainder is 0 … 359: 450 gives 90, which becomes about 1.5708.
  uint32_t degrees = uint32_t(n) % 360u;
  return float(double(degrees) / 360.0 * 2.0 * std::numbers::pi);
}

void MatrixUnitStartup() { UnitBanner("Matrix unit used", 2); }
