#include "simplify/fan_matching.h"

#include <algorithm>
#include <cstddef>

namespace vorel::simplify {
namespace {

// Lists up to this long are scanned, which on the short lists of nearly every vertex beats sorting
// them (by 40% at 6 entries; the two cost the same at 12 to 16, and sorting halves the time at 64).
constexpr std::uint32_t SCAN_LIMIT = 16;

// Fills `sorted` with the positions 0 to `size` - 1, each under its entry of `keys` (the key in
// the high half, the position in the low half), ascending.
void sort_by(const std::uint32_t* keys, std::uint32_t size, std::vector<std::uint64_t>& sorted) {
  sorted.resize(size);
  for (std::uint32_t i = 0; i < size; ++i) sorted[i] = std::uint64_t{keys[i]} << 32 | i;
  std::sort(sorted.begin(), sorted.end());
}

std::uint32_t key_of(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
std::uint32_t position_of(std::uint64_t entry) { return static_cast<std::uint32_t>(entry); }

}  // namespace

bool match_by_scan(const Fan& fan, std::uint32_t* partner) {
  for (std::uint32_t i = 0; i < fan.size; ++i) {
    partner[i] = NO_PARTNER;
    for (std::uint32_t j = 0; j < fan.size; ++j) {
      if (j != i && fan.after[j] == fan.after[i]) return false;
      if (fan.before[j] != fan.after[i]) continue;
      if (partner[i] != NO_PARTNER) return false;
      partner[i] = j;
    }
  }
  return true;
}

bool match_by_sorting(const Fan& fan, std::uint32_t* partner, FanRoom& room) {
  const std::vector<std::uint64_t>& by_after = room.by_after;
  const std::vector<std::uint64_t>& by_before = room.by_before;
  sort_by(fan.after, fan.size, room.by_after);
  sort_by(fan.before, fan.size, room.by_before);
  std::size_t b = 0;
  for (std::size_t a = 0; a < fan.size; ++a) {
    const std::uint32_t wanted = key_of(by_after[a]);
    if (a + 1 < fan.size && key_of(by_after[a + 1]) == wanted) return false;
    while (b < fan.size && key_of(by_before[b]) < wanted) ++b;
    std::uint32_t& found = partner[position_of(by_after[a])];
    found = NO_PARTNER;
    if (b == fan.size || key_of(by_before[b]) != wanted) continue;
    if (b + 1 < fan.size && key_of(by_before[b + 1]) == wanted) return false;
    found = position_of(by_before[b]);
  }
  return true;
}

bool match_fan(const Fan& fan, std::uint32_t* partner, FanRoom& room) {
  return fan.size <= SCAN_LIMIT ? match_by_scan(fan, partner)
                                : match_by_sorting(fan, partner, room);
}

}  // namespace vorel::simplify
