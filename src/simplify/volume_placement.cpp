#include "simplify/volume_placement.h"

#include <algorithm>
#include <cmath>

namespace vorel::simplify {
namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
};

Vec operator+(Vec p, Vec q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
Vec operator-(Vec p, Vec q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Vec operator*(double s, Vec p) { return {s * p.x, s * p.y, s * p.z}; }
double dot(Vec p, Vec q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
Vec cross(Vec p, Vec q) {
  return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}
Vec load(const double p[3]) { return {p[0], p[1], p[2]}; }

// A symmetric 3 x 3 matrix.
struct Sym {
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  Vec times(Vec p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
  }
  double trace() const { return m[0][0] + m[1][1] + m[2][2]; }
  void add_outer(Vec p, double w) {
    const double v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      for (int j = i; j < 3; ++j) m[i][j] += w * v[i] * v[j];
    }
    m[1][0] = m[0][1];
    m[2][0] = m[0][2];
    m[2][1] = m[1][2];
  }
  void add_identity(double w) {
    for (int i = 0; i < 3; ++i) m[i][i] += w;
  }
};

// A direction of the merged vertex is decided by a term when the term's curvature along it is at
// least this fraction of the term's whole strength (the square of the sine of the least angle
// between two constraints that still counts). Below it, in a neighbourhood flat but for rounding,
// the volume would throw the vertex anywhere along the plane; the shape decides there instead.
// Measured on the sample meshes: a millionth (0.06 degrees) beats the square of the sine of one
// degree by a third in RMS distance on a mesh of flat and gently curved patches, and costs 2% on
// an organic one.
constexpr double DECISIVE = 1e-6;

// The star's terms, each the quadratic v^T h v - 2 c^T v + constant in coordinates centred on the
// edge's middle, where the cancellations of the determinants lose the least.
struct Terms {
  Vec normal_sum;        // volume kept: normal_sum . v = det_sum
  double det_sum = 0;
  Sym volume;            // the sum of squared volumes, times 36
  Vec volume_c;
  double det_squares = 0;
  Vec border_e1;         // the swept area is |e1 x v + e2| / 2
  Vec border_e2;
  double shape = 0;      // the sum of squared lengths of the new vertex's edges, as shape . |v|^2
  Vec shape_c;           //   - 2 shape_c . v + shape_squares
  double shape_squares = 0;
  double length2 = 0;    // the collapsed edge's squared length
};

Terms gather(const double a[3], const double b[3], const StarTriangle* star, std::size_t count) {
  Terms t;
  const Vec middle = 0.5 * (load(a) + load(b));
  t.length2 = dot(load(a) - load(b), load(a) - load(b));
  for (std::size_t i = 0; i < count; ++i) {
    const StarTriangle& s = star[i];
    const Vec p[3] = {load(s.corners[0]) - middle, load(s.corners[1]) - middle,
                      load(s.corners[2]) - middle};
    // The tetrahedron of v on the triangle has the volume (det - n . v) / 6.
    const Vec n = cross(p[1] - p[0], p[2] - p[0]);
    const double det = dot(p[0], cross(p[1], p[2]));
    t.normal_sum = t.normal_sum + n;
    t.det_sum += det;
    t.volume.add_outer(n, 1);
    t.volume_c = t.volume_c + det * n;
    t.det_squares += det * det;
    for (int c = 0; s.borders != 0 && c < 3; ++c) {
      const int d = (c + 1) % 3;
      if ((s.borders >> c & 1) && ((s.ends >> c & 1) || (s.ends >> d & 1))) {
        t.border_e1 = t.border_e1 + (p[d] - p[c]);
        t.border_e2 = t.border_e2 + cross(p[c], p[d]);
      }
    }
    // A triangle with both ends goes; one with one end keeps its other two corners.
    const bool survives = (s.ends & 7) == 1 || (s.ends & 7) == 2 || (s.ends & 7) == 4;
    for (int c = 0; survives && c < 3; ++c) {
      if (s.ends >> c & 1) continue;
      t.shape += 1;
      t.shape_c = t.shape_c + p[c];
      t.shape_squares += dot(p[c], p[c]);
    }
  }
  return t;
}

// Writes the eigenvalues of the symmetric k x k matrix `m` (k <= 3) to `values` and its unit
// eigenvectors to the columns of `vectors`: at once for k <= 2, by Jacobi rotations for 3.
void eigen(int k, double m[3][3], double values[3], double vectors[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) vectors[i][j] = i == j ? 1 : 0;
  }
  for (int sweep = 0; sweep < 8; ++sweep) {
    double off = 0, diagonal = 0;
    for (int p = 0; p < k; ++p) {
      diagonal += m[p][p] * m[p][p];
      for (int q = p + 1; q < k; ++q) off += m[p][q] * m[p][q];
    }
    if (!(off > 1e-30 * diagonal)) break;
    for (int p = 0; p < k; ++p) {
      for (int q = p + 1; q < k; ++q) {
        if (m[p][q] == 0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
        const double tan = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double cos = 1 / std::sqrt(tan * tan + 1);
        const double sin = tan * cos;
        for (int r = 0; r < k; ++r) {  // m <- m J
          const double x = m[r][p], y = m[r][q];
          m[r][p] = cos * x - sin * y;
          m[r][q] = sin * x + cos * y;
        }
        for (int r = 0; r < k; ++r) {  // m <- J^T m
          const double x = m[p][r], y = m[q][r];
          m[p][r] = cos * x - sin * y;
          m[q][r] = sin * x + cos * y;
        }
        for (int r = 0; r < k; ++r) {
          const double x = vectors[r][p], y = vectors[r][q];
          vectors[r][p] = cos * x - sin * y;
          vectors[r][q] = sin * x + cos * y;
        }
      }
    }
    if (k == 2) break;  // one rotation diagonalises a 2 x 2 matrix
  }
  for (int i = 0; i < k; ++i) values[i] = m[i][i];
}

// The merged vertex while its terms are applied in order: a point `p` that meets every decided
// direction, and an orthonormal basis of the `free` directions still open.
class Solver {
 public:
  Solver() : basis_{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

  // Minimises v^T h v - 2 c^T v over the open directions; takes those along which h is at least
  // `DECISIVE * strength` and leaves the others open.
  void apply(const Sym& h, Vec c, double strength) {
    if (free_ == 0 || !(strength > 0)) return;
    const Vec g = c - h.times(p_);
    double m[3][3] = {};
    Vec hq[3];
    for (int i = 0; i < free_; ++i) hq[i] = h.times(basis_[i]);
    for (int i = 0; i < free_; ++i) {
      for (int j = 0; j < free_; ++j) m[i][j] = dot(basis_[i], hq[j]);
    }
    double values[3], vectors[3][3];
    eigen(free_, m, values, vectors);
    Vec open[3];
    int still_free = 0;
    for (int j = 0; j < free_; ++j) {
      Vec u;
      for (int i = 0; i < free_; ++i) u = u + vectors[i][j] * basis_[i];
      // The reduced problem is diagonal in the eigenvectors: each decided direction moves alone.
      if (values[j] > DECISIVE * strength) {
        p_ = p_ + (dot(u, g) / values[j]) * u;
      } else {
        open[still_free++] = u;
      }
    }
    for (int i = 0; i < still_free; ++i) basis_[i] = open[i];
    free_ = still_free;
  }

  // Meets n . v = d, the one direction of `n` left open, when that direction keeps at least
  // `DECISIVE * strength` of n's squared length: `apply` of the matrix n n^T, without its
  // eigenvectors.
  void meet(Vec n, double d, double strength) {
    if (free_ == 0 || !(strength > 0)) return;
    Vec u;  // n within the open directions
    for (int i = 0; i < free_; ++i) u = u + dot(basis_[i], n) * basis_[i];
    const double length2 = dot(u, u);
    if (!(length2 > DECISIVE * strength)) return;
    p_ = p_ + ((d - dot(n, p_)) / length2) * u;
    // What stays open is the part of the basis orthogonal to u.
    const Vec unit = (1 / std::sqrt(length2)) * u;
    Vec open[3];
    int still_free = 0;
    for (int i = 0; i < free_ && still_free < free_ - 1; ++i) {
      Vec w = basis_[i] - dot(basis_[i], unit) * unit;
      for (int j = 0; j < still_free; ++j) w = w - dot(w, open[j]) * open[j];
      const double w2 = dot(w, w);
      if (w2 > 1e-6) open[still_free++] = (1 / std::sqrt(w2)) * w;
    }
    for (int i = 0; i < still_free; ++i) basis_[i] = open[i];
    free_ = still_free;
  }

  // Minimises w |v - centre|^2 over the open directions, which it decides all when w > 0: `apply`
  // of the matrix w I, whose eigenvectors are any.
  void centre(double w, Vec c) {
    if (free_ == 0 || !(w > 0)) return;
    const Vec g = (1 / w) * c - p_;
    for (int i = 0; i < free_; ++i) p_ = p_ + dot(basis_[i], g) * basis_[i];
    free_ = 0;
  }

  Vec point() const { return p_; }

 private:
  Vec p_;
  Vec basis_[3];
  int free_ = 3;
};

Sym border_matrix(Vec e1) {
  Sym h;
  h.add_identity(dot(e1, e1));
  h.add_outer(e1, -1);
  return h;
}

// Returns the cost at `v`, in the centred coordinates of `t`.
double cost_at(const Terms& t, Vec v, const VolumeWeights& w) {
  const double volume36 =
      dot(v, t.volume.times(v)) - 2 * dot(t.volume_c, v) + t.det_squares;
  const Vec swept = cross(t.border_e1, v) + t.border_e2;
  const double shape = t.shape * dot(v, v) - 2 * dot(t.shape_c, v) + t.shape_squares;
  const double cost = w.volume * std::max(volume36, 0.0) / 36 +
                      w.border * t.length2 * dot(swept, swept) / 4 +
                      w.shape * t.length2 * t.length2 * std::max(shape, 0.0);
  return std::isfinite(cost) ? std::max(cost, 0.0) : 0.0;
}

// Returns a hash of `x` whose bits all depend on all of x's (the finaliser of splitmix64).
std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

}  // namespace

VolumePlan place_by_volume(const double a[3], const double b[3], const StarTriangle* star,
                           std::size_t count, const VolumeWeights& weights) {
  const Terms t = gather(a, b, star, count);
  Solver solver;
  // The strength of the volume's constraint: the normals' lengths summed and squared, which is at
  // most the count times their squares summed.
  solver.meet(t.normal_sum, t.det_sum, double(count) * t.volume.trace());
  const Sym border = border_matrix(t.border_e1);
  const Vec border_c = cross(t.border_e1, t.border_e2);
  solver.apply(border, border_c, border.trace());
  solver.apply(t.volume, t.volume_c, t.volume.trace());
  solver.apply(border, border_c, border.trace());
  solver.centre(t.shape, t.shape_c);
  const Vec v = solver.point();
  const Vec middle = 0.5 * (load(a) + load(b));
  VolumePlan plan;
  const Vec at = v + middle;
  plan.position[0] = at.x;
  plan.position[1] = at.y;
  plan.position[2] = at.z;
  plan.cost = cost_at(t, v, weights);
  return plan;
}

double volume_cost(const double a[3], const double b[3], const StarTriangle* star,
                   std::size_t count, const double position[3], const VolumeWeights& weights) {
  const Terms t = gather(a, b, star, count);
  return cost_at(t, load(position) - 0.5 * (load(a) + load(b)), weights);
}

void mark_star_borders(const std::uint32_t* corner_ids, StarTriangle* star, std::size_t count,
                       std::vector<std::pair<std::uint64_t, std::uint32_t>>& scratch) {
  // Every edge with an end, by its two vertices; an edge met once is on the border. On a closed
  // star, every such edge is met once each way, so the hashes of the edges as met and reversed
  // cancel: a sum of zero spares the sort, wrongly only once in 2^64 stars.
  scratch.clear();
  std::uint64_t open = 0;
  for (std::size_t i = 0; i < count; ++i) {
    star[i].borders = 0;
    const std::uint32_t* c = corner_ids + 3 * i;
    for (std::uint32_t e = 0; e < 3; ++e) {
      if (!(star[i].ends >> e & 1) && !(star[i].ends >> (e + 1) % 3 & 1)) continue;
      const std::uint32_t p = c[e], q = c[(e + 1) % 3];
      open += mix(std::uint64_t{p} << 32 | q) - mix(std::uint64_t{q} << 32 | p);
      scratch.emplace_back(std::uint64_t{std::min(p, q)} << 32 | std::max(p, q),
                           static_cast<std::uint32_t>(3 * i + e));
    }
  }
  if (open == 0) return;
  std::sort(scratch.begin(), scratch.end());
  for (std::size_t k = 0; k < scratch.size(); ++k) {
    const bool alone = (k == 0 || scratch[k - 1].first != scratch[k].first) &&
                       (k + 1 == scratch.size() || scratch[k + 1].first != scratch[k].first);
    if (alone) star[scratch[k].second / 3].borders |= std::uint8_t(1u << scratch[k].second % 3);
  }
}

}  // namespace vorel::simplify
