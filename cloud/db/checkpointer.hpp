#pragma once
// Copies the write-ahead log into the database file from a thread and connection of its own, so
// no request ever waits for a checkpoint and its fsync (the serving connection turns automatic
// checkpoints off).
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace zentimo::cloud::db {

class Checkpointer {
 public:
  explicit Checkpointer(std::filesystem::path file, std::chrono::milliseconds interval = std::chrono::seconds(1));
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  void run(std::stop_token stop);

  std::filesystem::path file_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace zentimo::cloud::db
