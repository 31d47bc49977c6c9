/*
 * Wraps SQLite in three types. Statement owns a prepared statement with typed binds, stepping and
 * column reads, and throws db::Error carrying SQLite's message on failure. Database owns the
 * connection, sets WAL mode, and caches statements by SQL text so each is prepared once.
 * Transaction begins IMMEDIATE and rolls back in its destructor unless commit succeeded.
 */
#include "cloud/db/database.hpp"

#include <fmt/core.h>
#include <sqlite3.h>

namespace zentimo::cloud::db {

namespace {
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw Error(fmt::format("{}: {}", what, sqlite3_errmsg(db)));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // Marked persistent because cached statements live as long as the connection.
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement_,
                         nullptr) != SQLITE_OK)
    fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may die right after binding.
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
}
void Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(db_, "bind");
}
void Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail(db_, "bind");
}
// An empty optional binds NULL.
void Statement::bind(int index, const std::optional<std::string>& text) {
  if (text)
    bind(index, std::string_view(*text));
  else
    bind(index, std::nullopt);
}

bool Statement::step() {
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: {
      std::string message = sqlite3_errmsg(db_);
      // The message is copied before reset, and reset leaves the statement usable for the next
      // call.
      sqlite3_reset(statement_);
      throw Error("step: " + message);
    }
  }
}

void Statement::reset() {
  sqlite3_reset(statement_);
  // Clearing bindings keeps an earlier value from being reused by a later call that binds fewer
  // parameters.
  sqlite3_clear_bindings(statement_);
}

std::string Statement::text(int column) const {
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // A NULL column reads as an empty string, and is_null tells the two apart; the byte count keeps
  // embedded NUL characters.
  return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open can still allocate a handle, which must be closed; a null handle means no
    // memory was available.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw Error(fmt::format("cannot open {}: {}", file.string(), message));
  }
  // Waits up to 5 s for a lock before reporting SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  // WAL with synchronous=NORMAL: a commit is in the log file before the call returns, so a killed
  // process loses nothing; only a power cut can lose the last commits (no fsync per commit).
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Database::~Database() {
  // Statements are finalized first, because SQLite will not fully close a connection that still
  // has unfinalized statements.
  statements_.clear();
  sqlite3_close(db_);
}

void Database::exec(std::string_view sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw Error("exec: " + text);
  }
}

int Database::changes() const { return sqlite3_changes(db_); }

Statement& Database::cached(std::string_view sql) {
  auto found = statements_.find(std::string(sql));
  // Prepared once per distinct SQL text; later calls reuse it.
  if (found == statements_.end())
    found = statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
  // Reset on every fetch, so a previous step or binding never carries over.
  found->second->reset();
  return *found->second;
}

// IMMEDIATE takes the write lock at BEGIN, so a competing writer waits at the start instead of
// failing partway through.
Transaction::Transaction(Database& db) : db_(db) { db_.run("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      // Errors are swallowed here, since the destructor may run while another exception unwinds.
      db_.run("ROLLBACK");
    } catch (const Error&) {
    }
  }
}

void Transaction::commit() {
  db_.run("COMMIT");
  // done_ is set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace zentimo::cloud::db
