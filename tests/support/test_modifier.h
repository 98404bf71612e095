// A concrete vertex table for the constraint tests (the base class's constructors are protected),
// with the few histories they record.
#pragma once

#include <vector>

#include "modifier_common/vertices_modifier.h"

namespace vorel::testing {

class TestModifier : public VerticesModifier {
 public:
  void merge(index_type into, std::vector<index_type> old_indices) {
    set_updated_vertex({into, {old_indices.begin(), old_indices.end()}});
  }
  void remove(index_type vertex) { merge(NO_INDEX, {vertex}); }
  // Records a cycle through `a` and `b`, so that looking either up throws `std::logic_error`. Its
  // exception differs from a removed vertex's, which tells a test which lookup ran first.
  void tripwire(index_type a, index_type b) {
    merge(b, {a});
    merge(a, {b});
  }
};

}  // namespace vorel::testing
