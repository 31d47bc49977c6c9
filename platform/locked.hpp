#pragma once
// A value behind a mutex that remembers when a holder left by an exception, so later users see
// the damage instead of a half-updated value.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zentimo {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Locked {
 public:
  class Guard {
   public:
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    Guard(Guard&& other) noexcept
        : lock_(std::move(other.lock_)), owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    // Leaving through an exception marks the lock damaged.
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }

   private:
    friend class Locked;
    Guard(std::unique_lock<std::mutex> lock, Locked* owner)
        : lock_(std::move(lock)), owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    std::unique_lock<std::mutex> lock_;
    Locked* owner_;
    int exceptions_;
  };

  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Empty when the lock is damaged; callers answer kPoisonedLock or skip their step.
  std::optional<Guard> lock() {
    std::unique_lock lock(mutex_);
    if (poisoned_) return std::nullopt;
    return Guard(std::move(lock), this);
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace zentimo
