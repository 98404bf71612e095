// Storage keyed by element index: a plain array where the stored indices are dense, a hash table
// for the others.
//
// The vertex and edge update tables key their entries by the indices of a mesh, which run from 0 to
// about the mesh's size. An array over that range finds an entry in one load, and an absent key
// costs nothing to store; a hash table takes only the keys that fall outside the range, such as a
// few huge or scattered indices, so that they never make the array grow in proportion to their
// value. This table only stores: it knows nothing of chains, answers or compression.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/base/internal/prefetch.h"
#include "absl/container/flat_hash_map.h"
#include "modifier_common/array_growth.h"
#include "modifier_common/hash_table.h"
#include "modifier_common/mapping.h"

namespace vorel::internal {

// `Traits` tells which value of an array slot means "no entry at this key":
//   static V vacant(index_type key);
//   static bool is_vacant(const V& value, index_type key);
// A key inside the array's range is never hashed: the array holds it or nothing holds it. The
// array takes a range once its keys fill 1 / `kShare` of it (see `ArrayGrowth`).
template <class V, class Traits, std::size_t kShare = ArrayGrowth::kDefaultShare>
class IndexTable {
 public:
  // Returns the number of keys.
  std::size_t size() const { return in_array_ + hashed_.size(); }
  // Returns the number of slots of the array: it covers the keys below that.
  std::size_t array_size() const { return slots_.size(); }
  // Whether every key is in the array: then an index beyond it, or at a vacant slot, is no key.
  bool array_only() const { return hashed_.empty(); }
  // The array's slots, `array_size()` of them: slot `key` holds the value of `key`, or
  // `Traits::vacant(key)`.
  V* slots() const { return slots_.data(); }

  // Returns the value stored for `key`, nullptr when there is none. Pointers stay valid until a
  // new key is inserted, `reserve` or `clear`.
  V* find(index_type key) {
    return const_cast<V*>(static_cast<const IndexTable&>(*this).find(key));
  }
  const V* find(index_type key) const {
    if (key < slots_.size()) {
      const V& slot = slots_[key];
      return Traits::is_vacant(slot, key) ? nullptr : &slot;
    }
    if (hashed_.empty()) return nullptr;
    const auto it = hashed_.find(key);
    return it == hashed_.end() ? nullptr : &it->second;
  }

  // Fetches the memory of `key`'s entry ahead. Only reads.
  void prefetch(index_type key) const {
#if defined(__GNUC__)
    // GCC's interprocedural analysis takes a function that only prefetches for one without effect
    // and deletes the calls to it, prefetches and all: the table path of `walk_each` then fetches
    // nothing ahead. An empty statement that reads the key is an effect it keeps; abseil has no
    // portable form of it.
    asm volatile("" : : "r"(key));
#endif
    if (key < slots_.size()) {
      absl::base_internal::PrefetchT0(slots_.data() + key);
    } else if (!hashed_.empty()) {
      hashed_.prefetch(key);
    }
  }

  // Stores `value` for `key`, replacing an earlier value. Returns the stored value and whether the
  // key is new. Throws `std::bad_alloc` when storage can't be had, leaving the table as it was.
  // Requires: `value` is not vacant at `key`.
  std::pair<V*, bool> insert_or_assign(index_type key, const V& value) {
    if (bool fresh; assign_in_array(key, value, fresh)) return {&slots_[key], fresh};
    if (const std::size_t size = growth_.grown_size(key, slots_.size(), in_array_, hashed_.size());
        size != 0) {
      rebuild(size);
      return insert_or_assign(key, value);
    }
    if (hashed_.size() + erased_ >= growth_limit(hashed_.bucket_count())) make_room_for(key);
    const auto [it, fresh] = hashed_.insert_or_assign(key, value);
    if (fresh) growth_.note_hashed(key);
    return {&it->second, fresh};
  }

  // Stores `value` for `key` when `key` is inside the array. Returns whether it did, and in
  // `fresh` whether the key is new. Never allocates, and leaves the array where it was.
  // Requires: `value` is not vacant at `key`.
  bool assign_in_array(index_type key, const V& value, bool& fresh) {
    assert(!Traits::is_vacant(value, key));
    if (key >= slots_.size()) return false;
    V& slot = slots_[key];
    fresh = Traits::is_vacant(slot, key);
    slot = value;
    in_array_ += fresh ? 1 : 0;
    return true;
  }

  // Makes the array cover the indices below `count`, the range a mesh recording about `count`
  // indices uses, when the array does not reach that far yet. Keys beyond it still go where the
  // growth policy puts them; if they come in numbers, the hash table makes room for `count` of
  // them at once. Throws `std::bad_alloc` like `insert_or_assign`.
  void reserve(std::size_t count) {
    if (count > slots_.size() && count <= ArrayGrowth::kMaxSlots) {
      rebuild(ArrayGrowth::slots_for(count, sizeof(V)));
    }
    growth_.hint(count);
  }

  // Removes `key` if it is a key. Never allocates; the array keeps its range.
  void erase(index_type key) {
    if (key < slots_.size()) {
      V& slot = slots_[key];
      if (Traits::is_vacant(slot, key)) return;
      slot = Traits::vacant(key);
      --in_array_;
    } else if (hashed_.erase(key) != 0) {
      growth_.note_unhashed(key);
      ++erased_;
    }
  }

  // Removes every key; the array keeps its storage, the hash table its capacity.
  void clear() {
    if (in_array_ != 0) {
      for (std::size_t key = 0; key < slots_.size(); ++key) {
        slots_[key] = Traits::vacant(static_cast<index_type>(key));
      }
    }
    in_array_ = 0;
    hashed_.clear();
    erased_ = 0;
    growth_.clear();
  }

 private:
  // Makes sure that inserting `key` into the full hash table allocates nothing, taking the room the
  // growth policy asks for (see `prepare_insert_after_erasures`). A failed growth leaves the map
  // as it was. Out of line: it runs seldom, and the insertion path stays small enough to inline.
  ABSL_ATTRIBUTE_NOINLINE void make_room_for(index_type key) {
    prepare_insert_after_erasures(hashed_, key, erased_, growth_.hashed_room(hashed_.size()));
  }

  // Builds an array of `size` slots and a hash table of the keys left beyond it apart, then swaps
  // them in: a failed allocation leaves the table as it was. Out of line, like `make_room_for`.
  ABSL_ATTRIBUTE_NOINLINE void rebuild(std::size_t size) {
    Slots slots(size);
    std::copy(slots_.begin(), slots_.end(), slots.begin());
    for (std::size_t key = slots_.size(); key < size; ++key) {
      slots[key] = Traits::vacant(static_cast<index_type>(key));
    }
    std::size_t moving = 0;
    for (const auto& entry : hashed_) moving += entry.first < size ? 1 : 0;
    absl::flat_hash_map<index_type, V> kept;
    if (moving != 0) reserve_keys(kept, hashed_.size() - moving);
    // Nothing below allocates.
    if (moving != 0) {
      for (auto& [key, value] : hashed_) {
        if (key < size) {
          slots[key] = value;
        } else {
          kept.emplace(key, value);
        }
      }
      hashed_.swap(kept);
    }
    slots_.swap(slots);
    in_array_ += moving;
    growth_.forget_hashed();
    for (const auto& entry : hashed_) growth_.note_hashed(entry.first);
  }

  // The array's storage. `rebuild` writes every slot once, so the storage is allocated without
  // value-initialising a trivial slot type: on a mesh of a million vertices, clearing the slots
  // first would cost as much again. (A slot type with member initialisers is initialised anyway.)
  class Slots {
   public:
    Slots() = default;
    explicit Slots(std::size_t size) : data_(new V[size]), size_(size) {}
    std::size_t size() const { return size_; }
    V* data() const { return data_.get(); }
    V& operator[](std::size_t i) const { return data_[i]; }
    V* begin() const { return data_.get(); }
    V* end() const { return data_.get() + size_; }
    void swap(Slots& other) noexcept {
      data_.swap(other.data_);
      std::swap(size_, other.size_);
    }

   private:
    std::unique_ptr<V[]> data_;
    std::size_t size_ = 0;
  };

  // Slot `key` holds the value of `key`, or `Traits::vacant(key)`; `in_array_` slots hold a value.
  Slots slots_;
  std::size_t in_array_ = 0;
  // The keys beyond the array.
  absl::flat_hash_map<index_type, V> hashed_;
  // Keys erased from `hashed_` since it was last copied apart: at most that many tombstones.
  std::size_t erased_ = 0;
  ArrayGrowth growth_{sizeof(V), kShare};
};

}  // namespace vorel::internal
