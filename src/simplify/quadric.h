// The quadric error of a vertex: the area-weighted sum of squared distances from a point to the
// planes of the triangles (and the penalty planes of the line edges) merged into it, or, for a
// free vertex of a run without an error bound, to the planes of its triangles as they are now.
#pragma once

#include <cmath>

namespace vorel::simplify {

// The points p with normal . p = offset; the normal need not be a unit vector.
struct Plane {
  double normal[3];
  double offset;
};

struct Quadric {
  // The symmetric matrix A (xx, xy, xz, yy, yz, zz), the vector b and the constant c of
  // p^T A p + 2 b^T p + c.
  double a[6] = {0, 0, 0, 0, 0, 0};
  double b[3] = {0, 0, 0};
  double c = 0;

  // Returns the total weight of the planes: each adds its weight times its unit normal's squared
  // length to A's trace.
  double weight() const { return a[0] + a[3] + a[5]; }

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
  }

  void add(const Quadric& other) {
    for (int i = 0; i < 6; ++i) a[i] += other.a[i];
    for (int i = 0; i < 3; ++i) b[i] += other.b[i];
    c += other.c;
  }

  void subtract(const Quadric& other) {
    for (int i = 0; i < 6; ++i) a[i] -= other.a[i];
    for (int i = 0; i < 3; ++i) b[i] -= other.b[i];
    c -= other.c;
  }

  // Returns the weighted sum of squared distances from `p`; never negative.
  double error(const double p[3]) const {
    const double x = p[0], y = p[1], z = p[2];
    const double e = a[0] * x * x + 2 * a[1] * x * y + 2 * a[2] * x * z + a[3] * y * y +
                     2 * a[4] * y * z + a[5] * z * z + 2 * (b[0] * x + b[1] * y + b[2] * z) + c;
    return e > 0 ? e : 0;
  }

  // Writes to `p` the point of least error plus `damping` times the mean of A's eigenvalues times
  // the squared distance to `reference`, and returns whether it is finite. The damping keeps the
  // directions the planes leave free (along a flat or creased neighbourhood, where the least error
  // alone is decided by rounding) at the reference, and moves the point along the others almost
  // as far as the least error alone would. With `on`, the point is the least of the same sum
  // among the points of that plane.
  bool damped_minimum(const double reference[3], double damping, double p[3],
                      const Plane* on = nullptr) const {
    const double e = damping * weight() / 3;
    if (!(e > 0)) return false;
    // The adjugate of A + e I, which is positive definite, and its determinant.
    const double m00 = a[0] + e, m11 = a[3] + e, m22 = a[5] + e;
    const double c00 = m11 * m22 - a[4] * a[4];
    const double c01 = a[2] * a[4] - a[1] * m22;
    const double c02 = a[1] * a[4] - a[2] * m11;
    const double c11 = m00 * m22 - a[2] * a[2];
    const double c12 = a[1] * a[2] - m00 * a[4];
    const double c22 = m00 * m11 - a[1] * a[1];
    const double inv = 1.0 / (m00 * c00 + a[1] * c01 + a[2] * c02);
    const auto solve = [&](const double v[3], double x[3]) {
      x[0] = inv * (c00 * v[0] + c01 * v[1] + c02 * v[2]);
      x[1] = inv * (c01 * v[0] + c11 * v[1] + c12 * v[2]);
      x[2] = inv * (c02 * v[0] + c12 * v[1] + c22 * v[2]);
    };
    const double r[3] = {e * reference[0] - b[0], e * reference[1] - b[1], e * reference[2] - b[2]};
    solve(r, p);
    if (on != nullptr) {
      // Moved along (A + e I)^-1 n, the direction in which the sum grows least per step across
      // the plane, until it is on it.
      double w[3];
      solve(on->normal, w);
      const double across = dot(on->normal, w);
      if (across > 0) {
        const double step = (on->offset - dot(on->normal, p)) / across;
        for (int i = 0; i < 3; ++i) p[i] += step * w[i];
      }
    }
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  }

 private:
  static double dot(const double u[3], const double v[3]) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  }
};

}  // namespace vorel::simplify
