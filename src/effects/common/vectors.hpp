// Small 3-D mathematics shared by the effects: a float vector, a row-major 4 x 4
// float matrix with points as row vectors, and a look-at camera with roll.
#pragma once

// Three single-precision components; a plain value.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  void set(float newX, float newY, float newZ);
  Vector3 plus(const Vector3& v) const;
  Vector3 minus(const Vector3& v) const;
  void subtract(const Vector3& v);
  void scaleBy(float s);
  Vector3 scaled(float s) const;
  float dot(const Vector3& v) const;
  Vector3 cross(const Vector3& v) const;
  // This vector scaled to unit length. The factor 1/length is formed in double
  // precision and stored as a float before it scales the components. A vector of
  // length 0 has no direction and comes back as (0, 0, 0).
  Vector3 normalized() const;
};

// Sixteen floats, element [row][column] at index row * 4 + column. A point (x, y, z)
// maps to [x y z 1] * M, so the translation lies in row 3.
struct Matrix4 {
  float element[16] = {};

  float& at(int row, int column) { return element[row * 4 + column]; }
  float at(int row, int column) const { return element[row * 4 + column]; }
};

// out = a * b. Each element is summed in double precision from zero and stored as a
// float. out must be distinct from a and b.
void multiplyMatrix4(const Matrix4& a, const Matrix4& b, Matrix4& out);

// A viewer at `eye` looking at `target`, turned by `roll` radians about the line of
// sight. `view` holds the matrix of the last buildMatrix: view-space x to the right
// vector, y up, z the depth along the line of sight (negative behind the eye).
struct ViewCamera {
  Vector3 eye;
  Vector3 target;
  float roll = 0.0f;
  Matrix4 view;

  void set(const Vector3& newEye, const Vector3& newTarget, float newRoll);
  void place(const Vector3& newEye, const Vector3& newTarget);
  void buildMatrix();
};
