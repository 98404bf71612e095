// The quadric error of a vertex: the area-weighted sum of squared distances from a point to the
// planes of the triangles (and the penalty planes of the line edges) merged into it.
#pragma once

#include <cmath>

namespace vorel::simplify {

struct Quadric {
  // The symmetric matrix A (xx, xy, xz, yy, yz, zz), the vector b and the constant c of
  // p^T A p + 2 b^T p + c, and the total weight of the planes.
  double a[6] = {0, 0, 0, 0, 0, 0};
  double b[3] = {0, 0, 0};
  double c = 0;
  double weight = 0;

  // Adds the plane of unit normal `n` through the point `p`, counted `w` times.
  void add_plane(const double n[3], const double p[3], double w) {
    const double d = -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
    a[0] += w * n[0] * n[0];
    a[1] += w * n[0] * n[1];
    a[2] += w * n[0] * n[2];
    a[3] += w * n[1] * n[1];
    a[4] += w * n[1] * n[2];
    a[5] += w * n[2] * n[2];
    b[0] += w * d * n[0];
    b[1] += w * d * n[1];
    b[2] += w * d * n[2];
    c += w * d * d;
    weight += w;
  }

  void add(const Quadric& other) {
    for (int i = 0; i < 6; ++i) a[i] += other.a[i];
    for (int i = 0; i < 3; ++i) b[i] += other.b[i];
    c += other.c;
    weight += other.weight;
  }

  // Returns the weighted sum of squared distances from `p`; never negative.
  double error(const double p[3]) const {
    const double x = p[0], y = p[1], z = p[2];
    const double e = a[0] * x * x + 2 * a[1] * x * y + 2 * a[2] * x * z + a[3] * y * y +
                     2 * a[4] * y * z + a[5] * z * z + 2 * (b[0] * x + b[1] * y + b[2] * z) + c;
    return e > 0 ? e : 0;
  }

  // Writes the point of least error to `p` and returns true when A is well conditioned; returns
  // false, leaving `p` alone, when the planes leave a line or a plane of equally good points (a
  // flat or creased neighbourhood), where the solution is decided by rounding.
  bool minimum(double p[3]) const {
    const double c00 = a[3] * a[5] - a[4] * a[4];
    const double c01 = a[2] * a[4] - a[1] * a[5];
    const double c02 = a[1] * a[4] - a[2] * a[3];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    const double trace = a[0] + a[3] + a[5];
    // The product of the eigenvalues against the cube of their mean: 1 for a sphere of normals, 0
    // for normals in one plane.
    if (!(trace > 0) || std::abs(det) <= 1e-3 * trace * trace * trace / 27) return false;
    const double c11 = a[0] * a[5] - a[2] * a[2];
    const double c12 = a[1] * a[2] - a[0] * a[4];
    const double c22 = a[0] * a[3] - a[1] * a[1];
    const double inv = -1.0 / det;
    p[0] = inv * (c00 * b[0] + c01 * b[1] + c02 * b[2]);
    p[1] = inv * (c01 * b[0] + c11 * b[1] + c12 * b[2]);
    p[2] = inv * (c02 * b[0] + c12 * b[1] + c22 * b[2]);
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  }
};

}  // namespace vorel::simplify
