#pragma once
// Carries calls over to the thread that runs the GLib main loop.
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <type_traits>

#include "platform/result.hpp"

namespace zentimo::platform::gtk {

class MainThread {
 public:
  MainThread() : id_(std::this_thread::get_id()) {}
  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Queues a task for the main loop; tasks queued from one thread run in that order.
  Result<> post(std::function<void()> task);

  // Runs `call` on the main thread and waits for its value; on the main thread it runs at once.
  // When the task cannot be queued the answer is `unavailable`.
  template <class F, class R = std::invoke_result_t<F>>
  R call(F call, R unavailable) {
    if (is_current()) return call();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    if (!post([promise, call = std::move(call)]() mutable { promise->set_value(call()); })) return unavailable;
    return future.get();
  }

  // Tasks queued after this are refused (the loop will not run them).
  void stop() { stopped_ = true; }

 private:
  std::thread::id id_;
  std::atomic<bool> stopped_ = false;
};

}  // namespace zentimo::platform::gtk
