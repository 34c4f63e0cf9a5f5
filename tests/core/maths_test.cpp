// Maths helpers: angle wrapping, floored division, the box/plane tests, the integer
// helpers, the saturating conversion, and the vector and matrix operations whose
// orientation or rounding the renderer and physics rely on.
#include "core/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/fatal.h"

namespace {

// Quiet NaN and infinity probe the edges where the saturating conversion must still return a fixed
// int and the angle and coordinate code must still give a defined value.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Compares each component within an absolute tolerance; the default 1e-6 suits unit-length
// results, and rotated points that reach several units pass a looser one.
void ExpectNear(const vector3& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// The value is truncated toward zero before clamping, so 2147483647.9 truncates to INT_MAX itself
// while 2147483648.0 is one past and clamps; both infinities clamp to their side and NaN gives 0.
TEST(Maths, SaturateToIntTruncatesAndClamps) {
  struct Case {
    double value;
    int expected;
  } cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {2147483647.9, INT_MAX},
      {2147483648.0, INT_MAX},
      {-2147483648.9, INT_MIN},
      {-2147483649.0, INT_MIN},
      {1e30, INT_MAX},
      {-1e30, INT_MIN},
      {Inf, INT_MAX},
      {-Inf, INT_MIN},
      {NaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SaturateToInt(c.value), c.expected) << c.value;
}

// The right shift floors: -17 / 16 is -1.0625, floored to -2, and -1 stays -1 however far it
// shifts. The left shift wraps as two's complement, so 0x40000000 doubled lands on INT_MIN.
TEST(Maths, ShiftsAreDefinedForNegativeValues) {
  EXPECT_EQ(ShiftRightArithmetic(-1, 4), -1);
  EXPECT_EQ(ShiftRightArithmetic(-17, 4), -2);  // rounds toward minus infinity
  EXPECT_EQ(ShiftRightArithmetic(17, 4), 1);
  EXPECT_EQ(ShiftLeftWrapping(-3, 16), -3 * 65536);
  EXPECT_EQ(ShiftLeftWrapping(0x40000000, 1), INT_MIN);
}

// Every expected result is a whole number of steps of 360/65536 = 0.0054931640625 degrees: 360
// less one step is 359.9945068359375, and 720.5 lands 91 steps above zero, 0.4998779296875. A huge
// input gives the top step, and NaN gives 0.
TEST(Maths, WrapAngle360) {
  struct Case {
    float angle;
    float expected;
  } cases[] = {
      {360, 0},
      {-90, 270},
      {359.999f, 359.9945068359375f},
      {720.5f, 0.4998779296875f},
      {0.0027f, 0},               // below one step
      {10.003f, 9.99755859375f},  // a positive angle rounds down
      {-1, 359.000244140625f},    // a negative one rounds up before the wrap
      {-0.001f, 0},
      {180, 180},
      {1e30f, 359.9945068359375f},  // out of range saturates: defined, not garbage
  };
  for (const Case& c : cases) EXPECT_EQ(WrapAngle360(c.angle), c.expected) << c.angle;
  EXPECT_EQ(WrapAngle360(std::numeric_limits<float>::quiet_NaN()), 0);
}

// The quotient rounds toward minus infinity and the remainder is never negative: -7 / 2 gives -4
// remainder 1, since -4 * 2 + 1 = -7. A fractional numerator still yields whole parts, 7.5 / 2
// giving 3 remainder 1.
TEST(Maths, FloorDivModTable) {
  struct Case {
    double numerator, denominator;
    int quotient, remainder;
  } cases[] = {
      {-7, 2, -4, 1}, {-8, 2, -4, 0}, {7, 2, 3, 1},   {0, 5, 0, 0},
      {-1, 3, -1, 2}, {7.5, 2, 3, 1}, {-3, 7, -1, 4}, {1000000, 1, 1000000, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start at 99, so a case that left either unwritten could not pass by chance.
    int q = 99, r = 99;
    FloorDivMod(c.numerator, c.denominator, q, r);
    EXPECT_EQ(q, c.quotient) << c.numerator << " / " << c.denominator;
    EXPECT_EQ(r, c.remainder) << c.numerator << " / " << c.denominator;
  }
}

// For every pair in the sweep the identity n == q * d + r must hold with 0 <= r < d, covering
// negative numerators on both sides of each multiple.
TEST(Maths, FloorDivModIsFlooredDivisionOverASweep) {
  for (int n = -60; n <= 60; n++) {
    for (int d = 1; d <= 9; d++) {
      int q, r;
      FloorDivMod(n, d, q, r);
      ASSERT_EQ(n, q * d + r) << n << " / " << d;
      ASSERT_GE(r, 0) << n << " / " << d;
      ASSERT_LT(r, d) << n << " / " << d;
    }
  }
}

TEST(MathsDeathTest, FloorDivModRejectsADenominatorOfZeroOrLess) {
  int q, r;
  EXPECT_SYS_ERROR(FloorDivMod(5, 0, q, r), "FloorDivMod: bad denominator 0\n");
  // The denominator appears in the message as an int, so -3.7 is reported as -3.
  EXPECT_SYS_ERROR(FloorDivMod(5, -3.7, q, r), "FloorDivMod: bad denominator -3\n");
}

// An x-axial plane at each distance against the box 0..10 on x.
TEST(Maths, BoxOnPlaneSideFastAndTheAxialTie) {
  const vector3 mins = {0, -5, -5};
  const vector3 maxs = {10, 5, 5};
  struct Case {
    float distance;
    int fast, general;
  } cases[] = {
      {-1, 1, 1}, {0, 1, 1},  // minimum on the plane: in front for both
      {5, 3, 3},              // straddling
      {10, 2, 3},             // maximum on the plane: the shortcut says behind
      {11, 2, 2},
  };
  for (const Case& c : cases) {
    // Type 0 marks the plane as x-axial and signbits are 0 because no normal component is
    // negative; results are 1 for in front, 2 for behind and 3 for both sides.
    const plane p = {{1, 0, 0}, c.distance, 0, 0, {0, 0}};
    EXPECT_EQ(BoxOnPlaneSideFast(mins, maxs, &p), c.fast) << c.distance;
    EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &p), c.general) << c.distance;
  }
}

// With type 3 the fast test follows the signbits, one bit each for a negative x, y or z normal
// component: (-0.6, 0.8, 0) gives 1, (-0.6, -0.8, 0) gives 3 and (0, 0, -1) gives 4. The corners
// of the unit box project to at most 0.6 + 0.8 = 1.4 on the first normal.
TEST(Maths, BoxOnPlaneSideUsesTheSignBitsForAnyPlane) {
  const vector3 mins = {-1, -1, -1};
  const vector3 maxs = {1, 1, 1};
  struct Case {
    vector3 normal;
    float distance;
    byte signbits;
    int expected;
  } cases[] = {
      {{0.6f, 0.8f, 0}, 1.3f, 0, 1 | 2},  // corners reach 1.4 and -1.4
      {{0.6f, 0.8f, 0}, 1.5f, 0, 2},     {{0.6f, 0.8f, 0}, -1.5f, 0, 1},
      {{-0.6f, 0.8f, 0}, 1.5f, 1, 2},    {{-0.6f, 0.8f, 0}, -1.3f, 1, 1 | 2},
      {{-0.6f, -0.8f, 0}, -1.5f, 3, 1},  {{0, 0, -1}, 0.5f, 4, 1 | 2},
      {{0, 0, -1}, -1.0f, 4, 1},     // near corner on the plane: in front only
      {{0, 0, -1}, 1.0f, 4, 1 | 2},  // far corner on the plane: both sides
      {{0, 0, -1}, 1.5f, 4, 2},
  };
  for (const Case& c : cases) {
    const plane p = {c.normal, c.distance, 3, c.signbits, {0, 0}};
    EXPECT_EQ(BoxOnPlaneSideFast(mins, maxs, &p), c.expected) << c.distance << " " << int(c.signbits);
  }
}

TEST(MathsDeathTest, BoxOnPlaneSideRejectsBadSignBits) {
  const vector3 mins = {0, 0, 0};
  const vector3 maxs = {1, 1, 1};
  // Signbits of 8 lies outside the eight corner choices 0 to 7, which is fatal.
  const plane p = {{0.6f, 0.8f, 0}, 0, 3, 8, {0, 0}};
  EXPECT_SYS_ERROR(BoxOnPlaneSideFast(mins, maxs, &p), "BoxOnPlaneSide:  Bad signbits");
}

// Results are 2^40 / x: 1024 gives 2^30, 65536 gives 2^24, and 3000 gives 366503875.9, expected as
// 366503876. Any x of 255 or less, zero and negatives included, gives -1.
TEST(Maths, ReciprocalFixed16) {
  struct Case {
    int x;
    int expected;
  } cases[] = {
      {-5, -1},          {0, -1},           {255, -1},         {1024, 1 << 30},
      {3000, 366503876}, {65536, 16777216}, {513, 2143297520},  // the first x whose result fits
      {256, INT_MAX},                                           // 2^32: beyond int, saturates
  };
  for (const Case& c : cases) EXPECT_EQ(ReciprocalFixed16(c.x), c.expected) << c.x;
}

// The result is the floor of the base-2 logarithm: 255 gives 7, 256 gives 8, and INT_MAX, below
// 2^31, gives 30; zero and negatives give 0.
TEST(Maths, IntLog2) {
  struct Case {
    int n, expected;
  } cases[] = {{0, 0}, {1, 0},   {2, 1},   {3, 1},        {4, 2}, {7, 2},
               {8, 3}, {255, 7}, {256, 8}, {INT_MAX, 30}, {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(IntLog2(c.n), c.expected) << c.n;
}

// Argument order does not matter, a zero argument yields the other one, and two zeros give 0.
TEST(Maths, GreatestCommonDivisor) {
  struct Case {
    int a, b, expected;
  } cases[] = {{8, 2, 2}, {2, 8, 2},   {0, 5, 5},  {5, 0, 5},
               {0, 0, 0}, {12, 18, 6}, {17, 5, 1}, {INT_MAX, INT_MAX, INT_MAX}};
  for (const Case& c : cases) EXPECT_EQ(GreatestCommonDivisor(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST(MathsDeathTest, GreatestCommonDivisorRejectsNegativeArguments) {
  EXPECT_SYS_ERROR(GreatestCommonDivisor(-4, 6), "GreatestCommonDivisor: negative argument (-4, 6)");
  EXPECT_SYS_ERROR(GreatestCommonDivisor(4, -6), "GreatestCommonDivisor: negative argument (4, -6)");
}

// The length is returned and the vector scaled to unit length in place; a zero-length vector comes
// back unchanged with length 0, and so does 1e-30, whose square underflows in float.
TEST(Maths, NormaliseVector) {
  struct Case {
    vector3 in;
    float length;
    vector3 out;
  } cases[] = {
      {{0, 0, 0}, 0, {0, 0, 0}},
      {{3, 4, 0}, 5, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, 2, {0, 0, -1}},
      {{1e-30f, 0, 0}, 0, {1e-30f, 0, 0}},  // squares underflow: treated as zero, left alone
      {{2, 3, 6}, 7, {2 / 7.0f, 3 / 7.0f, 6 / 7.0f}},
  };
  for (const Case& c : cases) {
    vector3 v = c.in;
    EXPECT_FLOAT_EQ(NormaliseVector(v), c.length);
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
  }
  // Measures without changing its argument: 4 + 9 + 36 = 49, whose root is 7.
  EXPECT_FLOAT_EQ(VectorMagnitude({2, 3, 6}), 7);
}

TEST(Maths, CrossProductAndNegateKeepTheirSigns) {
  vector3 out;
  // x cross y is +z; swapping the operands flips the sign.
  VectorCross({1, 0, 0}, {0, 1, 0}, out);
  EXPECT_TRUE(VectorEqual(out, {0, 0, 1}));
  VectorCross({0, 1, 0}, {1, 0, 0}, out);
  EXPECT_TRUE(VectorEqual(out, {0, 0, -1}));
  vector3 v = {0, 1, -2};
  // Negating the zero x gives -0, which signbit detects though VectorEqual accepts it as 0.
  VectorNegate(v);
  EXPECT_TRUE(std::signbit(v.x));
  EXPECT_TRUE(VectorEqual(v, {0, -1, 2}));
  // Computes the first vector plus the scale times the second: (1,1,1) + 2 * (1,2,3) = (3,5,7).
  VectorMultiplyAdd({1, 1, 1}, 2, {1, 2, 3}, v);
  EXPECT_TRUE(VectorEqual(v, {3, 5, 7}));
}

// Angles are pitch, yaw and roll in degrees; level forward is +x and right is -y, so yaw 90 turns
// forward to +y and right to +x.
TEST(Maths, AnglesToVectors) {
  struct Case {
    vector3 angles;
    vector3 forward, right, up;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   {{0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{90, 0, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  // positive pitch looks down
      {{0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // roll
      {{0, 180, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    vector3 f, r, u;
    AnglesToVectors(c.angles, f, r, u);
    SCOPED_TRACE(::testing::Message() << c.angles.x << " " << c.angles.y << " " << c.angles.z);
    ExpectNear(f, c.forward.x, c.forward.y, c.forward.z);
    ExpectNear(r, c.right.x, c.right.y, c.right.z);
    ExpectNear(u, c.up.x, c.up.y, c.up.z);
  }
  // The level view is exact, as the client relies on.
  vector3 f, r, u;
  // Compared with VectorEqual, with no tolerance at all.
  AnglesToVectors({0, 0, 0}, f, r, u);
  EXPECT_TRUE(VectorEqual(f, {1, 0, 0}));
  EXPECT_TRUE(VectorEqual(r, {0, -1, 0}));
  EXPECT_TRUE(VectorEqual(u, {0, 0, 1}));
}

// Over a grid of angles, forward and right stay unit length and perpendicular to each other and to
// up, and right cross forward reproduces up, which fixes the handedness of the basis.
TEST(Maths, AnglesToVectorsGivesARightHandedOrthonormalBasis) {
  for (float pitch = -80; pitch <= 80; pitch += 40) {
    for (float yaw = 0; yaw < 360; yaw += 45) {
      for (float roll = -30; roll <= 30; roll += 30) {
        vector3 f, r, u, ru;
        AnglesToVectors({pitch, yaw, roll}, f, r, u);
        EXPECT_NEAR(VectorDot(f, f), 1, 1e-5);
        EXPECT_NEAR(VectorDot(r, r), 1, 1e-5);
        EXPECT_NEAR(VectorDot(f, r), 0, 1e-5);
        EXPECT_NEAR(VectorDot(f, u), 0, 1e-5);
        VectorCross(r, f, ru);
        ExpectNear(ru, u.x, u.y, u.z, 1e-5f);
      }
    }
  }
}

// The result is built from the axis where the direction has its smallest absolute component; in
// each case here that axis is already perpendicular, so it comes back unchanged.
TEST(Maths, MakePerpendicularPicksTheSmallestAxis) {
  struct Case {
    vector3 direction, expected;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}},  // a tie keeps the lower axis
      {{1, 0, 0}, {0, 1, 0}},
      {{0.6f, 0.8f, 0}, {0, 0, 1}},
      {{0.6f, 0, 0.8f}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    vector3 out;
    MakePerpendicular(out, c.direction);
    ExpectNear(out, c.expected.x, c.expected.y, c.expected.z);
  }
}

// Positive degrees turn counterclockwise seen from the tip of the axis, so +x goes to +y about +z.
// A 120 degree turn about the (1,1,1) diagonal carries x onto y, and (3,4,2) turned 90 about z
// keeps its z part and becomes (-4,3,2).
TEST(Maths, RotateAboutAxisTurnsRightHanded) {
  const float third = static_cast<float>(1 / std::sqrt(3.0));
  struct Case {
    vector3 axis, point;
    float degrees;
    vector3 expected;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}, 90, {0, 1, 0}},
      {{0, 0, 1}, {1, 0, 0}, 180, {-1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, -90, {0, -1, 0}},
      {{1, 0, 0}, {0, 1, 0}, 90, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, 90, {1, 0, 0}},
      {{0, 0, 1}, {0, 0, 5}, 37, {0, 0, 5}},  // a point on the axis stays
      {{third, third, third}, {1, 0, 0}, 120, {0, 1, 0}},
      {{0, 0, 1}, {3, 4, 2}, 90, {-4, 3, 2}},
  };
  for (const Case& c : cases) {
    vector3 out;
    RotateAboutAxis(out, c.axis, c.point, c.degrees);
    ExpectNear(out, c.expected.x, c.expected.y, c.expected.z, 1e-5f);
  }
  vector3 same = {1, 0, 0};
  // Passing the point as the output must still give the rotated point.
  RotateAboutAxis(same, {0, 0, 1}, same, 90);  // the output may be the point itself
  ExpectNear(same, 0, 1, 0);
}

// The product applies b to a point first and then a. In the first case b maps p to 2p + (10,0,0);
// a's quarter turn sends (10,0,0) to (0,10,0), and adding a's own (1,2,3) gives the translation
// column (1,12,3).
TEST(Maths, MatrixMultiply3x4AppliesTheRightTransformFirst) {
  struct Case {
    matrix3x4 a, b, expected;
  } cases[] = {
      // A quarter turn about z with a translation, after a doubling with a translation.
      {{{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}},
       {{2, 0, 0, 10}, {0, 2, 0, 0}, {0, 0, 2, 0}},
       {{0, -2, 0, 1}, {2, 0, 0, 12}, {0, 0, 2, 3}}},
      // The same two the other way round.
      {{{2, 0, 0, 10}, {0, 2, 0, 0}, {0, 0, 2, 0}},
       {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}},
       {{0, -2, 0, 12}, {2, 0, 0, 4}, {0, 0, 2, 6}}},
      // Identity rotation: translations add.
      {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}},
       {{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}},
       {{1, 0, 0, 5}, {0, 1, 0, 7}, {0, 0, 1, 9}}},
  };
  for (const Case& c : cases) {
    matrix3x4 out;
    MatrixMultiply3x4(c.a, c.b, out);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 4; j++) EXPECT_EQ(out[i][j], c.expected[i][j]) << i << "," << j;
  }
  // b is a permutation, so the product reorders a's columns: its first column is a's third,
  // (3,6,9).
  const matrix3x3 a = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const matrix3x3 b = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const matrix3x3 ab = {{3, 1, 2}, {6, 4, 5}, {9, 7, 8}};
  matrix3x3 out;
  MatrixMultiply3x3(a, b, out);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(out[i][j], ab[i][j]) << i << "," << j;
}

}  // namespace
