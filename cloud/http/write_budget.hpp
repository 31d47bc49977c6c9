#pragma once
// A server-wide budget of bytes waiting to be written to clients that may not be reading. Each
// holder (a connection) is charged what it queues and released what it wrote; a charge that would
// pass the budget first drops the holders holding the most until it fits, so clients that stop
// reading lose their connections before anyone's memory runs out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>

namespace zentimo::cloud::http {

class WriteBudget {
 public:
  using Holder = std::uint64_t;
  // Closes the holder's connection; must not call back into the budget.
  using Drop = std::function<void()>;

  explicit WriteBudget(std::size_t bytes) : budget_(bytes) {}

  Holder join(Drop drop);
  // Once the holder's connection is gone; what it held is released.
  void leave(Holder holder);
  // False when the holder was dropped to make room (then nothing is charged).
  bool charge(Holder holder, std::size_t bytes);
  void release(Holder holder, std::size_t bytes);

  std::size_t held() const { return held_; }

 private:
  struct Entry {
    std::size_t bytes = 0;
    Drop drop;
  };
  void set_bytes(Holder holder, Entry& entry, std::size_t bytes);

  std::size_t budget_;
  std::size_t held_ = 0;
  Holder next_ = 1;
  std::unordered_map<Holder, Entry> holders_;
  std::set<std::pair<std::size_t, Holder>> by_bytes_;  // holders with bytes, fewest first
};

}  // namespace zentimo::cloud::http
