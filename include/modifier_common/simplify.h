// Edge-collapse simplification of triangle meshes on flat arrays, as a concrete modifier of this
// library.
//
// `Simplifier::simplify` takes positions and triangles, collapses edges in passes in the order of
// their quadric error (a sum of squared distances to the planes of the faces around each vertex,
// as the faces are now for a vertex off the lines, with the new vertex placed where that sum is
// least, held at the edge's middle along the directions the planes leave free, or at one of the
// edge's ends once the guards refused that),
// or on request in the order of the volume they sweep, with the new vertex placed to keep it (a
// pass collapses the cheap end of the edges whose vertices no collapse of the pass has changed
// yet), and returns the simplified mesh with the map from every input vertex to the output vertex
// it went into. Every collapse is recorded in the object's vertex table (the removed vertex merged
// into the kept one) and, on request, in its edge table; every constraint list is asked in the
// input's numbering through that table, so the lists never need renumbering. A collapse is
// refused when it would change the topology (the link condition), fold a triangle over a
// neighbour, turn a triangle's normal too far or leave a triangle of no area, or break a
// constraint; the run may then stop above its target, and the report says why.
//
// The engine works on one manifold copy of its input: where fans of triangles meet at one vertex,
// or more than two triangles share an edge, the extra fans get copies of the vertex (indices from
// the input's vertex count on). It does not orient the input, nor clean it: a triangle that repeats
// a corner is dropped. Vertices in no triangle are removed unless an immutable constraint names
// them.
//
// One object serves one thread at a time; distinct objects are independent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/mapping.h"
#include "modifier_common/simplify_export.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {

// A triangle mesh in flat arrays, borrowed for the length of a call. Exactly one of the position
// arrays is set: x, y, z of each vertex in a row. A float mesh is simplified with every computed
// position rounded to float, so that the output written as float has the shape that was checked.
struct SimplifyMesh {
  const float* positions_float = nullptr;
  const double* positions_double = nullptr;
  std::size_t vertex_count = 0;
  const std::uint32_t* triangles = nullptr;  // three corners each, counter-clockwise
  std::size_t triangle_count = 0;
  // Optional values of each vertex (colours, texture coordinates), `attribute_count` floats a
  // vertex, carried to the output vertex that the vertex itself became when it survived.
  const float* attributes = nullptr;
  std::size_t attribute_count = 0;
};

// What a run aims for. Counts are of vertices in triangles; the ratio is of the input's such
// vertices. `ERROR` collapses as long as the error bound of its value allows.
struct SimplifyTarget {
  enum class Kind : std::int32_t { VERTICES, TRIANGLES, RATIO, ERROR };
  Kind kind = Kind::RATIO;
  double value = 0.1;
};

// How feature edges (two triangles meeting at more than the feature angle) are kept: as lines
// that may be simplified along themselves, the vertex where lines meet or end kept in place, or
// whole, every vertex on them kept.
enum class FeatureMode : std::int32_t { LINES, WHOLE };

struct SimplifyOptions {
  SimplifyTarget target;
  // Where a collapse of two free vertices puts the merged vertex, and the cost that orders the
  // collapses: `QUADRIC` at the least quadric error, ordered by it; `VOLUME` where the volume under
  // the surface is kept and the tetrahedra swept are least (then the triangles' shape decides),
  // ordered by those squared volumes, judged on the triangles around the edge as they are now. A
  // vertex on a line or fixed stays where it is in both; `max_error` bounds the quadric error in
  // both. Under `QUADRIC` without a `max_error` (nor an error target), the quadric of a vertex off
  // the lines holds the planes of its faces as they are now, each collapse renewing those of the
  // faces it changes; with one, every vertex's quadric holds every plane merged into it, which the
  // bound is about. Lines and fixed vertices keep every plane merged in both cases.
  enum class Placement : std::int32_t { QUADRIC, VOLUME };
  Placement placement = Placement::QUADRIC;
  // The largest error a collapse may make: the root of the mean squared distance, weighted by area,
  // from the new position to the planes of the faces merged into it, in the mesh's units.
  double max_error = std::numeric_limits<double>::infinity();
  // Border vertices never move or go. Otherwise the border is a line, as a feature edge is.
  bool lock_border = false;
  // Edges between triangles whose normals differ by more than this are feature edges; 180 or more
  // finds none.
  double feature_angle_degrees = 180.0;
  FeatureMode feature_mode = FeatureMode::LINES;
  // The farthest a collapse may turn the normal of a triangle it changes, in degrees. The guard
  // against fold-overs (two triangles on an edge meeting at more than 150 degrees) and triangles of
  // no area holds whatever this is.
  double normal_limit_degrees = 150.0;
  // Edges that are lines besides those the feature angle and the border make, in the input's
  // numbering, such as features a caller found by a rule of its own; may be null. A pair that is no
  // edge of the input's vertices themselves (their copies are not searched) is left out, and so is
  // a border edge under a locked border.
  const std::vector<std::array<index_type, 2>>* line_edges = nullptr;

  // Constraints in the input's numbering; any may be null. The bundle's border constraint
  // `KEEP_VERTICES` or `KEEP_EDGES` locks the border as `lock_border` does. Immutable vertices and
  // the ends of immutable edges never move or go. No collapse creates a forbidden edge, triangle or
  // facet (of three corners; a triangle mesh makes no other). The lists are only asked, never
  // changed, but asking builds their indexes inside this object's vertex table.
  const ConstraintModifier::CommonConstraints* constraints = nullptr;
  const ImmuableVertices* immuable_vertices = nullptr;
  const ImmuableEdges* immuable_edges = nullptr;
  const ForbiddenEdges* forbidden_edges = nullptr;
  const ForbiddenTriangles* forbidden_triangles = nullptr;
  const ForbiddenFacets* forbidden_facets = nullptr;

  bool record_edges = false;     // record the edge history in the object's edge table
  bool want_groups = false;      // fill `group_offsets` and `group_vertices`
  bool want_collapses = false;   // fill `collapses`
  // Time the library's part: every constraint query, and the recording as the tables take the
  // run's records again after it (costs a little, and the memory of the records).
  bool time_library = false;
  // Called now and then with the fraction of the work done; returning false stops the run, which
  // then returns what it has, as when the target is reached.
  std::function<bool(double)> progress;
};

struct SimplifyReport {
  // Why the run ended: at its target; at the error bound; no collapse left that the guards and
  // constraints allow; stopped by the progress callback.
  enum class Stop : std::int32_t { TARGET, ERROR_BOUND, NO_COLLAPSE, CALLBACK };
  Stop stop = Stop::TARGET;
  bool target_reached = false;
  std::size_t input_vertices = 0;
  std::size_t input_triangles = 0;
  std::size_t dropped_triangles = 0;  // triangles that repeat a corner
  std::size_t copies = 0;             // vertices copied to make the input manifold
  std::size_t unreferenced = 0;       // vertices in no triangle
  std::size_t collapses = 0;
  // Candidate collapses refused, each time one was tried. A refused one is tried again in the
  // next pass, on the mesh as it is then; but one that would make a forbidden edge is tried again
  // only once one of its two vertices has changed, since until then it would make that edge again.
  std::size_t refused_by_constraints = 0;
  std::size_t refused_by_topology = 0;  // link condition, lines
  std::size_t refused_by_shape = 0;     // fold, normal turn, no area, error bound
  double seconds = 0.0;                 // the whole call
  double seconds_recording = 0.0;       // with `time_library`
  double seconds_queries = 0.0;         // with `time_library`
  double seconds_resolving = 0.0;       // the vertex map, always
};

struct SimplifyResult {
  std::vector<double> positions;             // x, y, z of each output vertex
  std::vector<std::uint32_t> triangles;      // three corners each
  std::vector<float> attributes;             // `attribute_count` of each output vertex
  // The output vertex of each input vertex, -1 for one that was removed. A copied vertex's entry is
  // that of the vertex itself (the fan that used it first); its copies may end elsewhere.
  std::vector<std::int64_t> vertex_map;
  // The vertex each output vertex is, in the numbering of the object's tables: an input index, or a
  // copy's index from the input's vertex count on.
  std::vector<index_type> kept_vertices;
  // Input vertices merged into each output vertex, itself included: those of output vertex i are
  // `group_vertices[group_offsets[i]]` up to `group_offsets[i + 1]`, ascending.
  std::vector<std::uint32_t> group_offsets;
  std::vector<std::uint32_t> group_vertices;
  // Every collapse in order: the removed vertex, then the one it was merged into.
  std::vector<std::array<index_type, 2>> collapses;
  // The input vertex of every copy: copy c (from the input's vertex count on) stands for
  // `copy_origins[c - input vertex count]`.
  std::vector<index_type> copy_origins;
  SimplifyReport report;
};

// The engine, a modifier whose tables hold the history of its last run.
class MODIFIER_COMMON_SIMPLIFY_EXPORT Simplifier : public VerticesModifier,
                                                    public EdgesModifier,
                                                    public ConstraintModifier {
 public:
  // Creates an engine with empty tables.
  Simplifier();
  // Takes over `other`'s tables; a moved-from engine may only be destroyed or be assigned to.
  Simplifier(Simplifier&& other) noexcept;
  Simplifier& operator=(Simplifier&& other) noexcept;
  Simplifier(const Simplifier&) = delete;
  Simplifier& operator=(const Simplifier&) = delete;
  ~Simplifier() override;

  // Simplifies `mesh` as `options` say and returns the result. Forgets the tables of the previous
  // run first, then records this run's collapses: afterwards `updated_vertex(i)` is the vertex of
  // `kept_vertices` that input vertex i went into, or nothing. Throws `std::invalid_argument`,
  // changing nothing, when a corner is not a vertex of the mesh or the positions are not set as
  // `SimplifyMesh` says, and `std::bad_alloc` when memory runs out.
  SimplifyResult simplify(const SimplifyMesh& mesh, const SimplifyOptions& options);

  // Returns the edges of the last run's manifold input, by their index in the edge table: entry e
  // holds the two vertices of edge e, the smaller first. Empty unless `record_edges` was set. A
  // collapse records the collapsed edge as removed (`NO_INDEX`) and, where two edges become one,
  // the removed vertex's edge as replaced by the kept vertex's.
  const std::vector<std::array<index_type, 2>>& input_edges() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorel
