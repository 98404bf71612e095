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
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "modifier_common/hash_table.h"
#include "modifier_common/mapping.h"

namespace vorel::internal {

// `Traits` tells which value of an array slot means "no entry at this key":
//   static V vacant(index_type key);
//   static bool is_vacant(const V& value, index_type key);
// A value that is vacant at its own key (a vertex recorded as its own replacement) can't sit in the
// array; the hash table holds it instead, and lookups of vacant slots then fall through to it.
template <class V, class Traits>
class IndexTable {
 public:
  // Returns the number of keys.
  std::size_t size() const { return dense_count_ + sparse_.size(); }
  // Returns the number of slots of the array: it covers the keys below that.
  std::size_t array_size() const { return dense_.size(); }
  bool empty() const { return size() == 0; }
  // Whether every key is in the array: then an index beyond it, or at a vacant slot, is no key.
  bool array_only() const { return sparse_.empty(); }
  // The array's slots, `array_size()` of them: slot `key` holds the value of `key`, or
  // `Traits::vacant(key)`.
  const V* slots() const { return dense_.data(); }
  V* slots() { return dense_.data(); }

  // Returns the value stored for `key`, nullptr when there is none. Pointers stay valid until a
  // new key is inserted, `reserve` or `clear`.
  V* find(index_type key) {
    if (key < dense_.size()) {
      V& slot = dense_[key];
      if (!Traits::is_vacant(slot, key)) return &slot;
      if (shadowed_ == 0) return nullptr;
    } else if (sparse_.empty()) {
      return nullptr;
    }
    return find_hashed(key);
  }
  const V* find(index_type key) const { return const_cast<IndexTable*>(this)->find(key); }

  // Fetches the memory of `key`'s entry ahead. Only reads.
  void prefetch(index_type key) const {
    // GCC's interprocedural analysis takes a function that only prefetches for one without effect
    // and deletes the calls to it, prefetches and all; the empty statement is an effect it keeps.
    asm volatile("" : : "r"(key));
    if (key < dense_.size()) {
      __builtin_prefetch(dense_.data() + key);
    } else if (!sparse_.empty()) {
      sparse_.prefetch(key);
    }
  }

  // Stores `value` for `key`, replacing an earlier value. Returns the stored value and whether the
  // key is new. Throws `std::bad_alloc` when storage can't be had, leaving the table as it was.
  std::pair<V*, bool> insert_or_assign(index_type key, const V& value) {
    if (bool fresh; assign_in_array(key, value, fresh)) return {&dense_[key], fresh};
    const bool vacant_here = Traits::is_vacant(value, key);
    if (key < dense_.size()) {
      V& slot = dense_[key];
      if (!Traits::is_vacant(slot, key)) {
        if (!vacant_here) {
          slot = value;
          return {&slot, false};
        }
        // Moves to the hash table: the array can't tell this value from none.
        V* moved = insert_sparse(key, value).first;
        slot = Traits::vacant(key);
        --dense_count_;
        return {moved, false};
      }
      if (shadowed_ != 0) {
        const auto it = sparse_.find(key);
        if (it != sparse_.end()) {
          it->second = value;
          return {&it->second, false};
        }
      }
      if (vacant_here) return insert_sparse(key, value);
      slot = value;
      ++dense_count_;
      return {&slot, true};
    }
    if (!vacant_here && may_grow_for(key) && grow_for(key)) return insert_or_assign(key, value);
    return insert_sparse(key, value);
  }

  // Stores `value` for `key` when the array alone takes it: `key` is inside the array, `value` is
  // not vacant there, and the hash table holds nothing for `key`. Returns whether it did, and in
  // `fresh` whether the key is new. Never allocates, and leaves the array where it was.
  bool assign_in_array(index_type key, const V& value, bool& fresh) {
    if (key >= dense_.size() || Traits::is_vacant(value, key)) return false;
    V& slot = dense_[key];
    fresh = Traits::is_vacant(slot, key);
    if (fresh && shadowed_ != 0) return false;
    slot = value;
    dense_count_ += fresh ? 1 : 0;
    return true;
  }

  // Makes the array cover the indices below `count`, the range a mesh recording about `count`
  // indices uses, when the array does not reach that far yet. Keys beyond it still go where the
  // rules of growth put them; if they come in numbers, the hash table makes room for `count` of
  // them at once. Throws `std::bad_alloc` like `insert_or_assign`.
  void reserve(std::size_t count) {
    if (count > dense_.size() && count <= kMaxDense) rebuild(slots_for(count));
    hint_ = std::max(hint_, count);
  }

  // Removes every key; the array keeps its storage, the hash table its capacity.
  void clear() {
    if (dense_count_ != 0) {
      for (std::size_t key = 0; key < dense_.size(); ++key) {
        dense_[key] = Traits::vacant(static_cast<index_type>(key));
      }
    }
    dense_count_ = 0;
    sparse_.clear();
    shadowed_ = 0;
    outside_.fill(0);
    largest_ = 0;
    forget_checks();
  }

  // Calls `f(key, value)` for every key, the array's in increasing order, then the hash table's.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t key = 0; key < dense_.size() && dense_count_ != 0; ++key) {
      const auto k = static_cast<index_type>(key);
      if (!Traits::is_vacant(dense_[key], k)) f(k, dense_[key]);
    }
    for (auto& [key, value] : sparse_) f(key, value);
  }

 private:
  // The array's smallest size, and the largest: 2^31 slots (far beyond a mesh).
  static constexpr std::size_t kMinDense = 256;
  static constexpr std::size_t kMaxDense = std::size_t{1} << 31;
  // The array covers a range only when the keys inside it fill at least 1 / kShare of it: memory
  // stays within kShare slots per key, and keys spread over the 32-bit range stay hashed. A mesh
  // records its indices in no particular order, so a range fills evenly: until 1 / kShare of it is
  // recorded, every key goes through the hash table and then moves. A share this small keeps that
  // phase short.
  static constexpr std::size_t kShare = 32;
  // The array grows only when at least 1 / kMoveShare of the hashed keys move into it.
  static constexpr std::size_t kMoveShare = 8;

  // The bucket of a key beyond the array: its bit width, 0 to 32. Keys below 2^b are those of the
  // buckets 0 to b.
  static int bucket(index_type key) { return key == 0 ? 0 : 32 - __builtin_clz(key); }
  // Returns a size of the array that covers the keys below `count`: whole cache lines, at least
  // kMinDense, at most kMaxDense.
  static std::size_t slots_for(std::size_t count) {
    constexpr std::size_t kLine = 64 / sizeof(V) > 0 ? 64 / sizeof(V) : 1;
    return std::min(kMaxDense, std::max(kMinDense, (count + kLine - 1) / kLine * kLine));
  }

  // Returns the slots an array over the keys below `size` takes when no key is at or beyond
  // `end`: it ends a sixteenth past `end`, within the range. Fairness is judged against these
  // slots, what the array would cost, not against the whole range.
  static std::size_t span(std::size_t size, std::size_t end) {
    return end < size ? std::min(size, slots_for(end + end / 16)) : size;
  }

  // Returns the value the hash table holds for `key`, nullptr when there is none.
  V* find_hashed(index_type key) {
    const auto it = sparse_.find(key);
    return it == sparse_.end() ? nullptr : &it->second;
  }

  // Stores `value` for `key` in the hash table, where `key` is if it is anywhere.
  std::pair<V*, bool> insert_sparse(index_type key, const V& value) {
    if (sparse_.size() >= growth_limit(sparse_.bucket_count())) make_room_for(key);
    const auto [it, fresh] = sparse_.insert_or_assign(key, value);
    if (fresh && key < dense_.size()) {
      ++shadowed_;
    } else if (fresh) {
      ++outside_[bucket(key)];
      largest_ = std::max(largest_, key);
    }
    return {&it->second, fresh};
  }

  // Makes sure that inserting `key` into the full hash table allocates nothing. Keys beyond a size
  // hint that come in numbers (scattered indices of a known count) get the room the hint announced
  // once they are a fair share of it, rather than one doubling at a time. A failed growth leaves
  // the map as it was. Out of line, like `grow_for`.
  __attribute__((noinline)) void make_room_for(index_type key) {
    const std::size_t room = (sparse_.size() + 1) * kShare >= hint_ ? hint_ : 0;
    prepare_insert(sparse_, key, room);
  }

  // Whether `grow_for(key)` may grow the array: false while too few keys came since the last check
  // that failed (see `note_failed_check`).
  bool may_grow_for(index_type key) const {
    return size() - size_at_check_ + 1 >= fewest_to_fill_[bucket(key)];
  }

  // Grows the array to take `key` in when the keys of a power-of-two range that holds it, `key`
  // included, fill a fair share of the slots an array over that range takes (see `span`), choosing
  // the largest such range up to the largest key held. Returns whether it grew.
  // - Growing straight to the largest such range matters: keys spread evenly over a range fill
  //   every smaller range as much, so growing only as far as `key` needs would rebuild once per
  //   doubling.
  // - For the same reason it waits while the range of the largest key is filled half as much as
  //   it must be: a mesh's records fill the smaller ranges first only by chance, a few keys ahead
  //   of the whole, and then move in one rebuild rather than in one per doubling.
  // - A rebuild goes over every hashed key, so it waits until an eighth of them would move, which
  //   keeps many scattered keys from being re-inserted for a handful of dense ones.
  // - The array ends a sixteenth past the largest key held rather than at the end of the range, so
  //   a mesh's indices take about four bytes each, not up to eight; it grows by a quarter at least,
  //   so keys that keep coming just past it are moved a bounded number of times each.
  // Out of line: it runs seldom, and the insertion path stays small enough to inline.
  __attribute__((noinline)) bool grow_for(index_type key) {
    const int top = bucket(key);
    if (std::max(kMinDense, std::size_t{1} << top) > kMaxDense) return false;
    int last = top;
    for (int b = top + 1; b < 32; ++b) {
      if (outside_[b] != 0) last = b;
    }
    const std::size_t end = std::size_t{std::max(largest_, key)} + 1;
    std::size_t inside = dense_count_ + 1;
    for (int b = 0; b < top; ++b) inside += outside_[b];
    std::size_t best = 0;
    std::size_t moving = 0;
    bool larger_half_filled = false;
    for (int b = top; b <= last; ++b) {
      const std::size_t size = std::max(kMinDense, std::size_t{1} << b);
      const std::size_t slots = span(size, end);
      if (size > kMaxDense || (this->size() + 1) * kShare * 2 < slots) break;
      inside += outside_[b];
      if (inside * kShare >= slots) {
        best = size;
        moving = inside - dense_count_;
        larger_half_filled = false;
      } else if (best != 0 && end <= size && inside * kShare * 2 >= slots) {
        larger_half_filled = true;
      }
    }
    const std::size_t hashed = sparse_.size() - shadowed_ + 1;
    if (best == 0 || larger_half_filled || moving * kMoveShare < hashed) {
      note_failed_check();
      return false;
    }
    const std::size_t grown = dense_.size() + dense_.size() / 4;
    rebuild(std::min(best, std::max(grown, slots_for(end + end / 16))));
    return true;
  }

  // Notes, for every bucket b, how many more keys must come before a range of 2^b slots or more
  // beyond the array could be filled fairly, the way `grow_for` counts. Each new key adds one to
  // the table's size and at most one to the keys of each range, and a key of bucket b can only make
  // the array grow to a range of 2^b or more; so until the table has gained that many keys, a key
  // of bucket b can't make it grow, and `grow_for` skips the check: keys beyond the array then cost
  // only the hash table's insertion, and keys spread over the 32-bit range are checked seldom.
  void note_failed_check() {
    std::array<std::size_t, 33> fewest;
    std::size_t inside = dense_count_;
    // Keys only ever raise the largest key held, and with it the slots a range's array takes.
    const std::size_t end = std::size_t{largest_} + 1;
    for (int b = 0; b <= 32; ++b) {
      inside += outside_[b];
      const std::size_t range = std::max(kMinDense, std::size_t{1} << b);
      const std::size_t needed = (span(range, end) + kShare - 1) / kShare;
      fewest[b] = range <= dense_.size() || range > kMaxDense ? SIZE_MAX
                  : needed > inside                           ? needed - inside
                                                              : 0;
    }
    for (int b = 31; b >= 0; --b) fewest[b] = std::min(fewest[b], fewest[b + 1]);
    fewest_to_fill_ = fewest;
    size_at_check_ = size();
  }

  // Makes the next key beyond the array check growth again.
  void forget_checks() {
    fewest_to_fill_.fill(0);
    size_at_check_ = 0;
  }

  // Builds an array of `size` slots and a hash table of the keys left beyond it apart, then swaps
  // them in: a failed allocation leaves the table as it was.
  void rebuild(std::size_t size) {
    Slots dense(size);
    std::copy(dense_.begin(), dense_.end(), dense.begin());
    for (std::size_t key = dense_.size(); key < size; ++key) {
      dense[key] = Traits::vacant(static_cast<index_type>(key));
    }
    std::size_t moved = 0;
    std::size_t left = 0;
    for (const auto& [key, value] : sparse_) {
      if (key < size && !Traits::is_vacant(value, key)) {
        ++moved;
      } else {
        ++left;
      }
    }
    absl::flat_hash_map<index_type, V> sparse;
    if (moved != 0) reserve_keys(sparse, left);
    // Nothing below allocates.
    std::array<std::size_t, 33> outside{};
    std::size_t shadowed = 0;
    if (moved != 0) {
      for (auto& [key, value] : sparse_) {
        if (key < size && !Traits::is_vacant(value, key)) {
          dense[key] = value;
        } else {
          sparse.emplace(key, value);
        }
      }
    }
    auto& kept = moved != 0 ? sparse : sparse_;
    for (const auto& entry : kept) {
      if (entry.first < size) {
        ++shadowed;
      } else {
        ++outside[bucket(entry.first)];
      }
    }
    dense_.swap(dense);
    if (moved != 0) sparse_.swap(sparse);
    dense_count_ += moved;
    shadowed_ = shadowed;
    outside_ = outside;
    forget_checks();
  }

  // The array's storage, left uninitialized when allocated: `rebuild` writes every slot once, and
  // on a mesh of a million vertices, clearing them first would cost as much again.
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

  // Slot `key` holds the value of `key`, or `Traits::vacant(key)`.
  Slots dense_;
  std::size_t dense_count_ = 0;
  // Keys beyond the array, and keys inside it whose value is vacant there (`shadowed_` of them).
  absl::flat_hash_map<index_type, V> sparse_;
  std::size_t shadowed_ = 0;
  // Keys beyond the array per bucket: how many the array would take in if it grew to 2^b.
  std::array<std::size_t, 33> outside_{};
  // No key beyond the array is larger: the largest key the hash table took in since `clear`.
  index_type largest_ = 0;
  // What the last growth check that failed found (see `note_failed_check`): the table's size then,
  // and per bucket the keys still missing. All zero: check at the next key.
  std::size_t size_at_check_ = 0;
  std::array<std::size_t, 33> fewest_to_fill_{};
  // The largest count `reserve` was given.
  std::size_t hint_ = 0;
};

}  // namespace vorel::internal
