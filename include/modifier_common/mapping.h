// Records in which changes of element indices are passed around.
//
// Every change the library tracks is told in element indices: a vertex or an edge of an earlier
// state and the index it has afterwards. `Mapping` replaces one index by one index, `MultiMapping`
// several by one (a merge, or a removal when the new index is `NO_INDEX`), `SmallSet` is the small
// insertion-ordered set an edge resolves to, and `SplitInfo` describes one split. The records are
// plain values built for changes that touch a handful of elements; they resolve nothing.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "absl/container/inlined_vector.h"

namespace vorel {

// Index of a vertex, an edge or another element of a mesh.
using index_type = unsigned int;
static_assert(sizeof(index_type) == 4, "element indices are 32-bit");

// The index of no element. In a vertex table, a vertex replaced by `NO_INDEX` has been removed, and
// resolving it yields an empty optional. Outside that meaning it is an ordinary value: it compares,
// sorts (after every other index) and can be recorded like any other.
inline constexpr index_type NO_INDEX = 0xFFFFFFFFu;

// One index replaced by one index. Default-constructed, both members are `NO_INDEX`.
template <class T>
struct Mapping {
  T new_index = static_cast<T>(NO_INDEX);
  T old_index = static_cast<T>(NO_INDEX);
};

// Every index of `old_indices` has become `new_index`; a `new_index` of `NO_INDEX` tells that they
// were removed. The list keeps the caller's order, may repeat an index, and may be empty (then the
// record changes nothing where it is applied).
template <class T>
struct MultiMapping {
  T new_index = static_cast<T>(NO_INDEX);
  absl::InlinedVector<T, 4> old_indices;
};

// A set of values kept in insertion order, with `N` places before it allocates. Membership is a
// linear search: the set is meant for a handful of values.
template <class T, std::size_t N>
class SmallSet {
 public:
  using value_type = T;
  using const_iterator = typename absl::InlinedVector<T, N>::const_iterator;

  SmallSet() = default;
  SmallSet(std::initializer_list<T> values) {
    for (const T& value : values) insert(value);
  }

  // Appends `value` unless an equal element is present. Returns whether it was appended.
  bool insert(const T& value) {
    if (contains(value)) return false;
    elements_.push_back(value);
    return true;
  }

  // Returns whether an element equals `value`.
  bool contains(const T& value) const {
    for (const T& element : elements_) {
      if (element == value) return true;
    }
    return false;
  }

  // Removes the element equal to `value`; the elements behind it keep their order.
  // Requires: `contains(value)`.
  void erase(const T& value) {
    auto it = elements_.begin();
    while (it != elements_.end() && !(*it == value)) ++it;
    assert(it != elements_.end());
    if (it != elements_.end()) elements_.erase(it);
  }

  // Removes every element; heap storage, if any, is kept.
  void clear() { elements_.clear(); }

  std::size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  const_iterator begin() const { return elements_.begin(); }
  const_iterator end() const { return elements_.end(); }
  const T& operator[](std::size_t i) const { return elements_[i]; }

  // Two sets are equal when they hold equal elements in the same order.
  friend bool operator==(const SmallSet& a, const SmallSet& b) {
    return a.elements_ == b.elements_;
  }
  friend bool operator!=(const SmallSet& a, const SmallSet& b) { return !(a == b); }

 private:
  absl::InlinedVector<T, N> elements_;
};

// One split, as the modules that split elements report it: `new_index` took the place of
// `old_index`. `tag` belongs to the producer of the record (for instance the vertex the split
// created); this library never reads it.
struct SplitInfo {
  index_type new_index;
  index_type old_index;
  std::uint32_t tag;
};

}  // namespace vorel
