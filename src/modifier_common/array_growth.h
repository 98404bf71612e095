// When an index table's array grows, and to what size.
//
// An `IndexTable` keeps the keys of a dense range in an array and hashes the others. This policy
// decides, for a key about to be hashed, whether the array should grow to take it in instead. It
// sees only counts: how many keys the array holds, and how many hashed keys there are of each bit
// width (a key below 2^b has a width of at most b), which tells how many of them an array over a
// power-of-two range would take in. It knows nothing of values.
//
// The rule: the array covers a range once the keys inside fill a share (by default a
// thirty-second) of the slots an array over them would take (up to a sixteenth past the largest
// key held), and at least an eighth of the hashed keys would move in. Three refinements keep a
// mesh's records cheap:
// - it grows straight to the largest range that qualifies: keys spread evenly over a range fill
//   every smaller range as much, so growing only as far as the new key needs would rebuild once
//   per doubling;
// - it waits while the range of the largest key is half filled: a mesh's records fill the smaller
//   ranges first only by chance, a few keys ahead of the whole, and then move in one rebuild;
// - it grows by a quarter at least, so keys that keep coming just past the array are moved a
//   bounded number of times each.
// The simplest rule, growing to twice the key once all the keys held would fill a thirty-second of
// that, needs no counts by width, but on the benchmark's collapse traces it rebuilds the array 5
// to 9 times instead of once and ends at 1.6 slots per record instead of 1.17; and keys scattered
// over the 32-bit range, which never build an array here, make it take 24 slots per record.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "absl/base/attributes.h"
#include "absl/numeric/bits.h"
#include "modifier_common/mapping.h"

namespace vorel::internal {

class ArrayGrowth {
 public:
  // The array's smallest size, and the largest: 2^31 slots (far beyond a mesh).
  static constexpr std::size_t kMinSlots = 256;
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 31;

  // Returns an array size that covers the keys below `count`: whole cache lines of `slot_bytes`
  // slots, at least `kMinSlots`, at most `kMaxSlots`.
  static std::size_t slots_for(std::size_t count, std::size_t slot_bytes) {
    const std::size_t line = std::max<std::size_t>(1, 64 / slot_bytes);
    return std::min(kMaxSlots, std::max(kMinSlots, (count + line - 1) / line * line));
  }

  // The array covers a range only when the keys inside it fill at least 1 / share of it: memory
  // stays within `share` slots per key, and keys spread over the 32-bit range stay hashed. The
  // default share, this small, keeps short the phase in which a mesh's records go through the
  // hash table.
  static constexpr std::size_t kDefaultShare = 32;

  explicit ArrayGrowth(std::size_t slot_bytes, std::size_t share = kDefaultShare)
      : slot_bytes_(slot_bytes), share_(share) {}

  // Notes that `key`, at or beyond the array, went into the hash table as a new key.
  void note_hashed(index_type key) {
    ++hashed_[width(key)];
    largest_ = std::max(largest_, key);
  }

  // Notes that `key`, noted as hashed, left the hash table. The largest key held stays.
  void note_unhashed(index_type key) { --hashed_[width(key)]; }

  // Forgets the hashed keys' counts, before the ones left beyond a rebuilt array are noted again.
  // The largest key held stays: it only ever grows until `clear`.
  void forget_hashed() {
    hashed_.fill(0);
    forget_checks();
  }

  // Forgets everything but the size hint.
  void clear() {
    hashed_.fill(0);
    largest_ = 0;
    forget_checks();
  }

  // Notes the size hint `count`: the table expects about that many keys, below `count`.
  void hint(std::size_t count) { hint_ = std::max(hint_, count); }
  std::size_t hint() const { return hint_; }

  // Returns how many keys the hash table should make room for when it is full at `hashed` keys: the
  // size hint's count once they are a thirty-second of it (scattered keys of a known count get
  // their room at once rather than one doubling at a time), 0 otherwise (the table doubles).
  std::size_t hashed_room(std::size_t hashed) const {
    return (hashed + 1) * share_ >= hint_ ? hint_ : 0;
  }

  // Returns the size the array should grow to so that it takes in `key`, a new key at or beyond
  // it, or 0 when `key` should be hashed. `slots` is the array's size, `in_array` the keys it
  // holds and `hashed` the others, each of them noted. Remembers a failed check, so that the next
  // keys skip it until enough came to change its outcome.
  std::size_t grown_size(index_type key, std::size_t slots, std::size_t in_array,
                         std::size_t hashed) {
    if (in_array + hashed - keys_at_check_ + 1 < fewest_to_fill_[width(key)]) return 0;
    return checked_size(key, slots, in_array, hashed);
  }

 private:
  // The check behind `grown_size`. Out of line: it runs seldom, and the insertion of a hashed key
  // stays small enough to inline.
  ABSL_ATTRIBUTE_NOINLINE std::size_t checked_size(index_type key, std::size_t slots,
                                                   std::size_t in_array, std::size_t hashed) {
    const std::size_t size = qualifying_range(key, in_array, hashed);
    if (size == 0) {
      note_failed_check(slots, in_array, hashed);
      return 0;
    }
    const std::size_t end = std::size_t{std::max(largest_, key)} + 1;
    return std::min(size, std::max(slots + slots / 4, slots_for(end + end / 16, slot_bytes_)));
  }

  // The array grows only when at least 1 / kMoveShare of the hashed keys move into it: a rebuild
  // goes over every hashed key.
  static constexpr std::size_t kMoveShare = 8;

  static int width(index_type key) { return static_cast<int>(absl::bit_width(key)); }

  // Returns the slots an array over the keys below `range` takes when no key is at or beyond
  // `end`: it ends a sixteenth past `end`, within the range. Fairness is judged against these
  // slots, what the array would cost, not against the whole range.
  std::size_t span(std::size_t range, std::size_t end) const {
    return end < range ? std::min(range, slots_for(end + end / 16, slot_bytes_)) : range;
  }

  // Returns the largest power-of-two range, from the one that holds `key` up to the one of the
  // largest key held, whose keys (`key` included) fill a fair share of their array and would move
  // an eighth of the hashed keys, or 0 when there is none or a larger range is filled half as much.
  std::size_t qualifying_range(index_type key, std::size_t in_array, std::size_t hashed) const {
    const int top = width(key);
    if (std::max(kMinSlots, std::size_t{1} << top) > kMaxSlots) return 0;
    int last = top;
    for (int b = top + 1; b < 32; ++b) {
      if (hashed_[b] != 0) last = b;
    }
    const std::size_t end = std::size_t{std::max(largest_, key)} + 1;
    const std::size_t keys = in_array + hashed + 1;
    std::size_t inside = in_array + 1;
    for (int b = 0; b < top; ++b) inside += hashed_[b];
    std::size_t best = 0;
    std::size_t moving = 0;
    bool larger_half_filled = false;
    for (int b = top; b <= last; ++b) {
      const std::size_t range = std::max(kMinSlots, std::size_t{1} << b);
      const std::size_t needed = span(range, end);
      if (range > kMaxSlots || keys * share_ * 2 < needed) break;
      inside += hashed_[b];
      if (inside * share_ >= needed) {
        best = range;
        moving = inside - in_array;
        larger_half_filled = false;
      } else if (best != 0 && end <= range && inside * share_ * 2 >= needed) {
        larger_half_filled = true;
      }
    }
    if (best == 0 || larger_half_filled || moving * kMoveShare < hashed + 1) return 0;
    return best;
  }

  // Notes, for every width b, how many more keys must come before a range of 2^b slots or more
  // beyond the array could be filled fairly, the way `qualifying_range` counts. Each new key adds
  // one to the table's size and at most one to the keys of each range, and a key of width b can
  // only make the array grow to a range of 2^b or more; so until the table has gained that many
  // keys, a key of width b can't make it grow, and `grown_size` skips the check: keys spread over
  // the 32-bit range are then checked seldom.
  void note_failed_check(std::size_t slots, std::size_t in_array, std::size_t hashed) {
    std::array<std::size_t, 33> fewest;
    std::size_t inside = in_array;
    // Keys only ever raise the largest key held, and with it the slots a range's array takes.
    const std::size_t end = std::size_t{largest_} + 1;
    for (int b = 0; b <= 32; ++b) {
      inside += hashed_[b];
      const std::size_t range = std::max(kMinSlots, std::size_t{1} << b);
      const std::size_t needed = (span(range, end) + share_ - 1) / share_;
      fewest[b] = range <= slots || range > kMaxSlots ? SIZE_MAX
                  : needed > inside                   ? needed - inside
                                                      : 0;
    }
    for (int b = 31; b >= 0; --b) fewest[b] = std::min(fewest[b], fewest[b + 1]);
    fewest_to_fill_ = fewest;
    keys_at_check_ = in_array + hashed;
  }

  // Makes the next key beyond the array check growth again.
  void forget_checks() {
    fewest_to_fill_.fill(0);
    keys_at_check_ = 0;
  }

  std::size_t slot_bytes_;
  std::size_t share_;
  // Hashed keys per bit width: `hashed_[b]` keys of width b, all below 2^b.
  std::array<std::size_t, 33> hashed_{};
  // No hashed key is larger: the largest key hashed since `clear`.
  index_type largest_ = 0;
  // What the last growth check that failed found (see `note_failed_check`): the number of keys
  // then, and per width the keys still missing. All zero: check at the next key.
  std::size_t keys_at_check_ = 0;
  std::array<std::size_t, 33> fewest_to_fill_{};
  // The largest count `hint` was given.
  std::size_t hint_ = 0;
};

}  // namespace vorel::internal
