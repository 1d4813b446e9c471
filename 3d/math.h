// 3d/math.h: Vec3, Matrix4 and the few operations the renderer and the ball effects need.
//
// Reals are stored as 32-bit floats; every formula is evaluated in double precision and its
// result rounded to float when stored. Matrices are row by row, element (r, c) is M[4r + c];
// points are column vectors on the right, the translation is column 3 (elements 3, 7, 11).
#pragma once
#include <cmath>
#include <cstdint>

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct Matrix4 {
  float M[16] = {};
  float& operator[](int k) { return M[k]; }
  float operator[](int k) const { return M[k]; }
};

extern const Matrix4 IdentityMatrix;

Vec3 MakeVec(float x, float y, float z);
Vec3 VecAdd(Vec3 a, Vec3 b);
Vec3 VecSub(Vec3 a, Vec3 b);
Vec3 VecScale(Vec3 v, float s);
// Square root of x² + y² + z², summed in that order.
float VecLength(Vec3 v);
// v divided by its length (the length rounded to float first); the zero vector stays zero.
Vec3 Normalize(Vec3 v);
// Normalize(a × b).
Vec3 CrossNormalized(Vec3 a, Vec3 b);
// The matrix whose element k is the k-th argument (row by row).
Matrix4 MakeMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                   float m8, float m9, float m10, float m11, float m12, float m13, float m14,
                   float m15);
// A · B.
Matrix4 MatMul(const Matrix4& a, const Matrix4& b);
// Rows 0 … 2 of M times (x, y, z, 1); row 3 is never read.
Vec3 TransformPoint(const Matrix4& m, Vec3 p);
// World into camera space: z is the depth in front of an eye looking at the target; roll in
// degrees turns the up direction (0, −1, 0) about the viewing axis.
Matrix4 LookAtMatrix(Vec3 eye, Vec3 target, float roll);
// The rotation Rz(−c) · Ry(−b) · Rx(a), angles in degrees.
Matrix4 EulerMatrix(float a, float b, float c);
// ((n mod 360) / 360) × 2π with n read as unsigned 32-bit.
float DegToRad(int32_t n);

// Degrees to radians in double precision: degrees × 2π / 360.
double DegreesToRadians(double degrees);
// Nearest integer, halves to even, for screen coordinates: NaN gives 0 and anything beyond
// ±1 000 000 000 (infinities included) is held there, so that later differences fit 32 bits.
// Inline: the renderer calls it five times a vertex.
inline int32_t RoundCoordinate(double v) {
  constexpr double limit = 1e9;
  if (std::isnan(v)) return 0;
  if (v > limit) return int32_t(limit);
  if (v < -limit) return -int32_t(limit);
  // Adding and removing 1.5 × 2^52 leaves the nearest integer, halves to even (the default
  // rounding of double arithmetic), without a library call.
  constexpr double shift = 6755399441055744.0;
  const double shifted = v + shift;
  return int32_t(shifted - shift);
}

// Start-up of the matrix unit: its banner.
void MatrixUnitStartup();
