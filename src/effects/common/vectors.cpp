// Vector, matrix and look-at camera arithmetic. Results are stored as floats; the
// normalising factor and the matrix sums are carried in double precision first.
#include "effects/common/vectors.hpp"

#include <cmath>

void Vector3::set(float newX, float newY, float newZ) {
  x = newX;
  y = newY;
  z = newZ;
}

Vector3 Vector3::plus(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }

Vector3 Vector3::minus(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }

void Vector3::subtract(const Vector3& v) {
  x -= v.x;
  y -= v.y;
  z -= v.z;
}

void Vector3::scaleBy(float s) {
  x *= s;
  y *= s;
  z *= s;
}

Vector3 Vector3::scaled(float s) const { return {x * s, y * s, z * s}; }

float Vector3::dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }

Vector3 Vector3::cross(const Vector3& v) const {
  return {y * v.z - v.y * z, z * v.x - v.z * x, x * v.y - v.x * y};
}

Vector3 Vector3::normalized() const {
  const double lengthSquared = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
  // Squares of floats summed in double never overflow, so only an exact zero length
  // would make the factor infinite and the result NaN.
  if (lengthSquared == 0.0) return {};
  const float factor = static_cast<float>(std::sqrt(1.0 / lengthSquared));
  return scaled(factor);
}

void multiplyMatrix4(const Matrix4& a, const Matrix4& b, Matrix4& out) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.at(row, k)) * b.at(k, column);
      out.at(row, column) = static_cast<float>(sum);
    }
  }
}

void ViewCamera::set(const Vector3& newEye, const Vector3& newTarget, float newRoll) {
  eye = newEye;
  target = newTarget;
  roll = newRoll;
}

void ViewCamera::place(const Vector3& newEye, const Vector3& newTarget) {
  eye = newEye;
  target = newTarget;
}

void ViewCamera::buildMatrix() {
  const Vector3 forward = target.minus(eye).normalized();
  // The point one unit above the target gives the up direction once the forward
  // part is taken out of it.
  Vector3 up = target.plus(Vector3{0.0f, 1.0f, 0.0f}).minus(eye);
  const float along = forward.dot(up);
  up.subtract(forward.scaled(along));
  up = up.normalized();
  const Vector3 right = forward.cross(up).normalized();

  Matrix4 lookAt;
  const Vector3 axes[3] = {right, up, forward};
  for (int column = 0; column < 3; ++column) {
    lookAt.at(0, column) = axes[column].x;
    lookAt.at(1, column) = axes[column].y;
    lookAt.at(2, column) = axes[column].z;
    lookAt.at(3, column) = -(axes[column].x * eye.x + axes[column].y * eye.y + axes[column].z * eye.z);
  }
  lookAt.at(3, 3) = 1.0f;

  const float c = static_cast<float>(std::cos(static_cast<double>(roll)));
  const float s = static_cast<float>(std::sin(static_cast<double>(roll)));
  Matrix4 rollTurn;
  rollTurn.at(0, 0) = c;
  rollTurn.at(0, 1) = s;
  rollTurn.at(1, 0) = -s;
  rollTurn.at(1, 1) = c;
  rollTurn.at(2, 2) = 1.0f;
  rollTurn.at(3, 3) = 1.0f;

  multiplyMatrix4(lookAt, rollTurn, view);
}
