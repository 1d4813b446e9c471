// tests/3d/math_test.cpp: camera and rotation matrices, products, angle conversion, rounding of screen coordinates.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "3d/math.h"

namespace {
// Checks vector and matrix helpers against results worked out by hand. Several tests build a
// matrix, send a point through TransformPoint and compare the coordinates here, which pins down
// both the element layout and the order of multiplication. Matrices are row-major, with the
// translation in elements 3, 7 and 11. The default tolerance of 0 demands an exact result, so
// cases with rounded sines or roots pass a small one.
void ExpectVec(Vec3 v, float x, float y, float z, float tolerance = 0.0f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

Matrix4 Translation(float x, float y, float z) { return MakeMatrix(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1); }
Matrix4 Scale(float s) { return MakeMatrix(s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1); }
}  // namespace

TEST(Math, LookAtFromTheFixedEyeMirrorsXAndKeepsY) {
  Matrix4 m = LookAtMatrix({0, 0, -255}, {0, 0, 0}, 0);
  ExpectVec(TransformPoint(m, {10, 20, 0}), -10, 20, 255);
  // Rows: R = (−1, 0, 0), U = (0, 1, 0), F = (0, 0, 1); translation Rot · (−eye).
  const float expected[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 255, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m[k], expected[k]) << "element " << k;
}

TEST(Math, LookAtRoll180TurnsThePictureUpsideDown) {
  Matrix4 m = LookAtMatrix({0, 0, -255}, {0, 0, 0}, 180);
  // Half a turn of roll negates the first two rows, so −10, 20 becomes 10, −20 while the depth
  // stays 255. The tolerance is needed because the sine of a rounded π is not exactly 0.
  ExpectVec(TransformPoint(m, {10, 20, 0}), 10, -20, 255, 1e-4f);
}

TEST(Math, LookAtWithoutDirectionStaysFinite) {
  // Eye on the target, and a view straight along the up vector: no NaN.
  for (Vec3 target : {Vec3{1, 2, 3}, Vec3{1, 50, 3}}) {
    Matrix4 m = LookAtMatrix({1, 2, 3}, target, 0);
    for (float e : m.M) EXPECT_TRUE(std::isfinite(e));
  }
}

TEST(Math, NormalizeOfZeroIsZero) {
  ExpectVec(Normalize({0, 0, 0}), 0, 0, 0);
  ExpectVec(Normalize({0, 3, 4}), 0, 0.6f, 0.8f, 1e-7f);
  // The raw product is (0, 0, 6), so a length of 1 shows that the result was normalized.
  ExpectVec(CrossNormalized({2, 0, 0}, {0, 3, 0}), 0, 0, 1);
}

TEST(Math, EulerMatrix) {
  Matrix4 m = EulerMatrix(0, 0, 0);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m[k], IdentityMatrix[k]) << "element " << k;
  m = EulerMatrix(0, 90, 0);
  const float row2[4] = {1, 0, 0, 0};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[8 + c], row2[c], 1e-7f) << "column " << c;
  // Rz(−c) · Ry(−b) · Rx(a): a quarter turn about x takes y to z.
  ExpectVec(TransformPoint(EulerMatrix(90, 0, 0), {0, 1, 0}), 0, 0, 1, 1e-7f);
}

TEST(Math, DegToRad) {
  struct Case {
    int32_t Degrees;
    float Radians;
  } cases[] = {{360, 0.0f}, {90, float(std::numbers::pi / 2)}, {0, 0.0f}, {450, float(std::numbers::pi / 2)},
               // read as unsigned: −1 is 4294967295, which is 255 mod 360
               {-1, float(255.0 / 360.0 * 2.0 * std::numbers::pi)}};
  for (const Case& c : cases) EXPECT_EQ(DegToRad(c.Degrees), c.Radians) << c.Degrees;
}

TEST(Math, MatMulOrderAndIdentity) {
  Matrix4 t = Translation(5, 0, 0), s = Scale(2);
  // Camera × mesh: the right factor acts first.
  ExpectVec(TransformPoint(MatMul(t, s), {1, 1, 1}), 7, 2, 2);
  // Here the translation acts first: (1 + 5) · 2 = 12, against 1 · 2 + 5 = 7 above.
  ExpectVec(TransformPoint(MatMul(s, t), {1, 1, 1}), 12, 2, 2);
  Matrix4 a = MatMul(t, s);
  Matrix4 left = MatMul(IdentityMatrix, a), right = MatMul(a, IdentityMatrix);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(left[k], a[k]);
    EXPECT_EQ(right[k], a[k]);
  }
}

TEST(Math, TransformPointIgnoresRow3) {
  ExpectVec(TransformPoint(IdentityMatrix, {1.5f, -2, 3}), 1.5f, -2, 3);
  Matrix4 m = Translation(1, 2, 3);
  // With this row a fourth coordinate would be 9 + 8 + 7 + 0 = 24, and dividing by it would change
  // the result.
  m[12] = 9, m[13] = 8, m[14] = 7, m[15] = 0;
  ExpectVec(TransformPoint(m, {1, 1, 1}), 2, 3, 4);
}

// Halves go to the even neighbour, values past ±1000000000 and the infinities are held at that
// limit, and NaN gives 0.
TEST(Math, RoundCoordinate) {
  struct Case {
    double In;
    int32_t Out;
  } cases[] = {{2.5, 2},
               {3.5, 4},
               {-2.5, -2},
               {-0.4, 0},
               {1e12, 1000000000},
               {-1e12, -1000000000},
               {std::numeric_limits<double>::infinity(), 1000000000},
               {-std::numeric_limits<double>::infinity(), -1000000000},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundCoordinate(c.In), c.Out) << c.In;
}
