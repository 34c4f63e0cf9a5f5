// Maths helpers: the three-float vector, angle triples, planes, 3x3 and 3x4
// matrices, a few integer helpers, and the saturating float-to-int conversion that
// every out-of-range-prone conversion in the engine goes through. All functions are
// stateless; the hot ones are inline so the renderer and physics pay no call.
#pragma once

#include <climits>
#include <cmath>

#include "core/defs.h"

// Indices of an angle triple (degrees).
constexpr int PITCH = 0;
constexpr int YAW = 1;
constexpr int ROLL = 2;

// Three single-precision floats. A plain aggregate: {x, y, z} initialises it and
// it may be copied bytewise. v[i] picks component i (0 x, 1 y, 2 z).
struct vector3 {
  float x, y, z;

  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};
static_assert(sizeof(vector3) == 12, "vector3 is three packed floats");

// Row-major matrices: m[row][column]. In a 3x4 transform columns 0-2 are the
// rotation and column 3 the translation.
using matrix3x3 = float[3][3];
using matrix3x4 = float[3][4];

// A splitting plane. type 0, 1, 2: perpendicular to the x, y or z axis; larger for
// any other. Bit i of signbits is set when normal[i] is negative.
struct plane {
  vector3 normal;
  float distance;
  byte type;
  byte signbits;
  byte pad[2];
};
static_assert(sizeof(plane) == 20, "plane holds 20 bytes on every target");

// ---------------------------------------------------------------------------
// Numbers

// Truncates toward zero like a plain (int) cast, but a value beyond the int range
// gives INT_MAX or INT_MIN and NaN gives 0, so no conversion is ever undefined.
constexpr int SaturateToInt(double value) {
  if (value != value) return 0;  // NaN
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

// Shifts that are defined for negative values: the right shift rounds toward
// minus infinity, the left shift wraps like the machine does.
constexpr int ShiftRightArithmetic(int value, int bits) {
  return value >= 0 ? value >> bits : ~(~value >> bits);
}
constexpr int ShiftLeftWrapping(int value, int bits) {
  return static_cast<int>(static_cast<unsigned>(value) << bits);
}

// ---------------------------------------------------------------------------
// Vectors. An output may be the same record as an input unless said otherwise.

inline int VectorEqual(const vector3& a, const vector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z ? 1 : 0;
}

// out = a + scale * b
inline void VectorMultiplyAdd(const vector3& a, float scale, const vector3& b, vector3& out) {
  out.x = a.x + scale * b.x;
  out.y = a.y + scale * b.y;
  out.z = a.z + scale * b.z;
}

inline float VectorDot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline void VectorSub(const vector3& a, const vector3& b, vector3& out) {
  out.x = a.x - b.x;
  out.y = a.y - b.y;
  out.z = a.z - b.z;
}

inline void VectorSum(const vector3& a, const vector3& b, vector3& out) {
  out.x = a.x + b.x;
  out.y = a.y + b.y;
  out.z = a.z + b.z;
}

inline void VectorAssign(const vector3& in, vector3& out) { out = in; }

// out must differ from a and b.
inline void VectorCross(const vector3& a, const vector3& b, vector3& out) {
  out.x = a.y * b.z - a.z * b.y;
  out.y = a.z * b.x - a.x * b.z;
  out.z = a.x * b.y - a.y * b.x;
}

// Each component's sign flips (0 becomes -0).
inline void VectorNegate(vector3& v) {
  v.x = -v.x;
  v.y = -v.y;
  v.z = -v.z;
}

inline void ScaleVector(const vector3& in, float scale, vector3& out) {
  out.x = in.x * scale;
  out.y = in.y * scale;
  out.z = in.z * scale;
}

// Length: the sum of squares in single precision, its root in double, rounded.
float VectorMagnitude(const vector3& v);

// Scales v to unit length in place and returns its former length; a zero vector
// is left alone and gives 0.
float NormaliseVector(vector3& v);

// ---------------------------------------------------------------------------
// Angles and planes

// The angle brought into [0, 360) on a grid of 65536 steps, truncating toward zero.
float WrapAngle360(float angle);

// The forward, right and up unit vectors of a pitch/yaw/roll triple.
void AnglesToVectors(const vector3& angles, vector3& forward, vector3& right, vector3& up);

// point projected onto the plane through the origin with this (unit) normal.
void ProjectOntoPlane(vector3& out, const vector3& point, const vector3& normal);

// A unit vector perpendicular to the unit vector direction; returns its length
// before normalising.
float MakePerpendicular(vector3& out, const vector3& direction);

// point rotated by degrees about the axis through the origin along direction.
void RotateAboutAxis(vector3& out, const vector3& direction, const vector3& point, float degrees);

// Which sides of the plane an axis-aligned box reaches: 1 in front (or on), 2
// behind, 3 both. Sign bits above 7 are fatal.
int BoxOnPlaneSide(const vector3& mins, const vector3& maxs, const plane* p);

// The same with a shortcut for axial planes, which takes the normal to be the
// positive axis. A box whose maximum lies exactly on an axial plane gives 2 here
// (the general test says 3); this is the answer every caller gets.
inline int BoxOnPlaneSideFast(const vector3& mins, const vector3& maxs, const plane* p) {
  if (p->type < 3) {
    const int axis = p->type;
    if (p->distance <= mins[axis]) return 1;
    if (p->distance >= maxs[axis]) return 2;
    return 3;
  }
  return BoxOnPlaneSide(mins, maxs, p);
}

// ---------------------------------------------------------------------------
// Matrices. out must differ from a and b.

void MatrixMultiply3x3(const matrix3x3 a, const matrix3x3 b, matrix3x3 out);

// The transform b applied first, then a.
void MatrixMultiply3x4(const matrix3x4 a, const matrix3x4 b, matrix3x4 out);

// ---------------------------------------------------------------------------
// Integers

// Floored division in double precision: numerator = quotient * denominator +
// remainder with 0 <= remainder < denominator for integral inputs. A denominator
// of 0 or less is fatal.
void FloorDivMod(double numerator, double denominator, int& quotient, int& remainder);

// gcd of two non-negative integers, gcd(0, b) = b. A negative argument is fatal.
int GreatestCommonDivisor(int a, int b);

// The number of halvings that bring n down to 1: 0 for 0 and 1 (and for negative n).
int IntLog2(int n);

// 2^40 / x rounded, as 16.16 fixed point of 2^24 / x; -1 when x < 256. Values
// from 256 to 512 exceed the int range and give INT_MAX.
int ReciprocalFixed16(int x);
