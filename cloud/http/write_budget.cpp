/*
 * Keeps each holder's queued byte count in holders_, and the holders with a nonzero count in
 * by_bytes_ sorted by (bytes, holder), so the holder with the most is always the set's last
 * element. set_bytes is the one place that updates the entry, the sorted set and the total held_
 * together. charge drops holders until the new bytes fit, while release and leave only lower or
 * clear a count.
 */
#include "cloud/http/write_budget.hpp"

#include <algorithm>
#include <iterator>

namespace zentimo::cloud::http {

WriteBudget::Holder WriteBudget::join(Drop drop) {
  const Holder holder = next_++;
  holders_.emplace(holder, Entry{0, std::move(drop)});
  return holder;
}

void WriteBudget::leave(Holder holder) {
  const auto found = holders_.find(holder);
  if (found == holders_.end()) return;
  set_bytes(holder, found->second, 0);
  holders_.erase(found);
}

void WriteBudget::set_bytes(Holder holder, Entry& entry, std::size_t bytes) {
  if (entry.bytes > 0) by_bytes_.erase({entry.bytes, holder});
  held_ = held_ - entry.bytes + bytes;
  entry.bytes = bytes;
  if (bytes > 0) by_bytes_.insert({bytes, holder});
}

bool WriteBudget::charge(Holder holder, std::size_t bytes) {
  const auto found = holders_.find(holder);
  if (found == holders_.end()) return false;
  while (held_ + bytes > budget_) {
    // The holder with the most, counting what this one is about to add.
    auto largest = by_bytes_.empty() ? holder : std::prev(by_bytes_.end())->second;
    // The charger is picked only when its total after the charge is strictly above the largest: b
    // holding 30 and charging 60 makes 90, above c's 30, so b goes and nothing is charged.
    if (largest != holder && found->second.bytes + bytes > holders_.at(largest).bytes) largest = holder;
    const auto dropped = holders_.find(largest);
    // The callback is moved out and the entry erased before drop runs, so a charge or release that
    // arrives later for that holder finds nothing and changes nothing.
    Drop drop = std::move(dropped->second.drop);
    set_bytes(largest, dropped->second, 0);
    holders_.erase(dropped);
    if (drop) drop();
    if (largest == holder) return false;
  }
  set_bytes(holder, found->second, found->second.bytes + bytes);
  return true;
}

void WriteBudget::release(Holder holder, std::size_t bytes) {
  const auto found = holders_.find(holder);
  if (found == holders_.end()) return;
  // A release larger than the holder's count is clamped to it, so the count stops at zero and
  // never wraps.
  set_bytes(holder, found->second, found->second.bytes - std::min(bytes, found->second.bytes));
}

}  // namespace zentimo::cloud::http
