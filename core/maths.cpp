// Maths helpers: the out-of-line vector, angle, plane, matrix and integer
// operations. Steps the engine takes in double precision are written in double.
#include "core/maths.h"

#include <initializer_list>

#include "platform/ps2/sys.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;  // pi / 180
constexpr double PI = 3.141592653589793;

// Root of a single-precision sum, taken in double and rounded to single.
float RootOfSum(float sum) { return static_cast<float>(std::sqrt(static_cast<double>(sum))); }

}  // namespace

float VectorMagnitude(const vector3& v) {
  float sum = 0;
  for (int i = 0; i < 3; i++) sum += v[i] * v[i];
  return RootOfSum(sum);
}

float NormaliseVector(vector3& v) {
  const float length = RootOfSum(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length != 0) {
    const float inverse = 1 / length;
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
  }
  return length;
}

float WrapAngle360(float angle) {
  int steps = SaturateToInt(static_cast<double>(angle) * (65536.0 / 360.0));
  steps &= 65535;
  return static_cast<float>(steps * (360.0 / 65536.0));
}

// Sine and cosine of an angle in degrees: radians rounded to float, the functions
// taken in double and rounded to float.
static inline void SineCosine(float degrees, float& sine, float& cosine) {
  const float radians = static_cast<float>(static_cast<double>(degrees) * DEGREES_TO_RADIANS);
  sine = static_cast<float>(std::sin(static_cast<double>(radians)));
  cosine = static_cast<float>(std::cos(static_cast<double>(radians)));
}

void AnglesToVectors(const vector3& angles, vector3& forward, vector3& right, vector3& up) {
  float sy, cy, sp, cp, sr, cr;
  SineCosine(angles.y, sy, cy);  // YAW
  SineCosine(angles.x, sp, cp);  // PITCH
  SineCosine(angles.z, sr, cr);  // ROLL

  forward.x = cp * cy;
  forward.y = cp * sy;
  forward.z = -sp;
  right.x = -sr * sp * cy + cr * sy;
  right.y = -sr * sp * sy - cr * cy;
  right.z = -sr * cp;
  up.x = cr * sp * cy + sr * sy;
  up.y = cr * sp * sy - sr * cy;
  up.z = cr * cp;
}

void ProjectOntoPlane(vector3& out, const vector3& point, const vector3& normal) {
  const float inverse = 1 / VectorDot(normal, normal);
  const float d = VectorDot(normal, point) * inverse;
  for (int i = 0; i < 3; i++) out[i] = point[i] - d * (normal[i] * inverse);
}

float MakePerpendicular(vector3& out, const vector3& direction) {
  // The axis along which direction is smallest gives the best-conditioned projection.
  int axis = 0;
  float bound = 1.0f;
  for (int i = 0; i < 3; i++) {
    if (std::fabs(direction[i]) < bound) {
      axis = i;
      bound = std::fabs(direction[i]);
    }
  }
  vector3 along = {0, 0, 0};
  along[axis] = 1.0f;
  ProjectOntoPlane(out, along, direction);
  return NormaliseVector(out);
}

void RotateAboutAxis(vector3& out, const vector3& direction, const vector3& point, float degrees) {
  const vector3 f = direction;
  vector3 r;
  MakePerpendicular(r, f);
  vector3 u;
  VectorCross(r, f, u);

  // M has the columns r, u, f; turning about f is a turn in the r-u plane.
  matrix3x3 m;
  for (int i = 0; i < 3; i++) {
    m[i][0] = r[i];
    m[i][1] = u[i];
    m[i][2] = f[i];
  }
  matrix3x3 transposed;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) transposed[i][j] = m[j][i];

  const double theta = static_cast<double>(degrees) * PI / 180.0;
  const float c = static_cast<float>(std::cos(theta));
  const float s = static_cast<float>(std::sin(theta));
  matrix3x3 z = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};

  matrix3x3 mz;
  MatrixMultiply3x3(m, z, mz);
  matrix3x3 rotation;
  MatrixMultiply3x3(mz, transposed, rotation);

  vector3 result;
  for (int i = 0; i < 3; i++)
    result[i] = rotation[i][0] * point.x + rotation[i][1] * point.y + rotation[i][2] * point.z;
  out = result;
}

int BoxOnPlaneSide(const vector3& mins, const vector3& maxs, const plane* p) {
  if (p->signbits > 7) Sys_Error("BoxOnPlaneSide:  Bad signbits");

  // The sign bits pick the corner furthest along the normal and the nearest one.
  vector3 far_corner;
  vector3 near_corner;
  for (int i = 0; i < 3; i++) {
    if (p->signbits & (1 << i)) {
      far_corner[i] = mins[i];
      near_corner[i] = maxs[i];
    } else {
      far_corner[i] = maxs[i];
      near_corner[i] = mins[i];
    }
  }
  const float far_distance = VectorDot(p->normal, far_corner);
  const float near_distance = VectorDot(p->normal, near_corner);

  int sides = 0;
  if (far_distance >= p->distance) sides = 1;
  if (near_distance < p->distance) sides |= 2;
  return sides;
}

void MatrixMultiply3x3(const matrix3x3 a, const matrix3x3 b, matrix3x3 out) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

void MatrixMultiply3x4(const matrix3x4 a, const matrix3x4 b, matrix3x4 out) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    out[i][3] = a[i][0] * b[0][3] + a[i][1] * b[1][3] + a[i][2] * b[2][3] + a[i][3];
  }
}

void FloorDivMod(double numerator, double denominator, int& quotient, int& remainder) {
  if (!(denominator > 0)) Sys_Error("FloorDivMod: bad denominator %d\n", SaturateToInt(denominator));

  if (numerator >= 0) {
    const double x = std::floor(numerator / denominator);
    quotient = SaturateToInt(x);
    remainder = SaturateToInt(std::floor(numerator - x * denominator));
  } else {
    const double x = std::floor(-numerator / denominator);
    quotient = -SaturateToInt(x);
    const int r = SaturateToInt(std::floor(-numerator - x * denominator));
    if (r != 0) {
      quotient--;
      remainder = SaturateToInt(denominator) - r;
    } else {
      remainder = 0;
    }
  }
}

int GreatestCommonDivisor(int a, int b) {
  // The remainder step never reaches 0 from a negative value: refuse those.
  if (a < 0 || b < 0) Sys_Error("GreatestCommonDivisor: negative argument (%d, %d)", a, b);
  for (;;) {
    if (a > b) {
      const int t = a;
      a = b;
      b = t;
    }
    if (a == 0) return b;
    b %= a;
  }
}

int IntLog2(int n) {
  int halvings = 0;
  for (unsigned v = n > 0 ? static_cast<unsigned>(n) : 0u; v > 1; v >>= 1) halvings++;
  return halvings;
}

int ReciprocalFixed16(int x) {
  if (x < 256) return -1;
  return SaturateToInt(1099511627776.0 / x + 0.5);  // 2^40
}
