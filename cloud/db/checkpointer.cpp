/*
 * Runs a jthread with its own SQLite connection that tries a passive WAL checkpoint once per
 * interval until stopped. A busy database is skipped until the next interval, other errors are
 * logged, and a failure to open logs once and ends the thread. The destructor requests stop and
 * wakes the wait, so the jthread's join does not sit out a whole interval.
 */
#include "cloud/db/checkpointer.hpp"

#include "cloud/log.hpp"

#include <sqlite3.h>

namespace zentimo::cloud::db {

Checkpointer::Checkpointer(std::filesystem::path file, std::chrono::milliseconds interval)
    : file_(std::move(file)), interval_(interval), thread_([this](std::stop_token stop) { run(stop); }) {}

Checkpointer::~Checkpointer() {
  thread_.request_stop();
  wake_.notify_all();
}

void Checkpointer::run(std::stop_token stop) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    log_error("checkpoints: cannot open {}: {}", file_.string(), db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 1000);
  std::unique_lock lock(mutex_);
  // The predicate is always false, so wait_for returns false both at each timeout and on a stop
  // request; the check below is what ends the loop.
  while (!wake_.wait_for(lock, stop, interval_, [] { return false; })) {
    if (stop.stop_requested()) break;
    // A passive checkpoint never waits for readers or writers; SQLITE_BUSY just means trying again
    // next time.
    const int result = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (result != SQLITE_OK && result != SQLITE_BUSY) log_warning("checkpoint failed: {}", sqlite3_errmsg(db));
  }
  sqlite3_close(db);
}

}  // namespace zentimo::cloud::db
