#pragma once
// A thin RAII layer over SQLite: cached prepared statements with bound parameters only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zentimo::cloud::db {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, std::string_view text);
  void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
  void bind(int index, const char* text) { bind(index, std::string_view(text)); }
  void bind(int index, std::int64_t value);
  void bind(int index, std::nullopt_t);
  void bind(int index, const std::optional<std::string>& text);
  // Advances to the next row; false when done.
  bool step();
  void reset();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class Database {
 public:
  // Opens (creating when missing) in WAL mode with foreign keys on.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(std::string_view sql);

  // A cached statement, reset, with the arguments bound in order.
  template <class... Args>
  Statement& query(std::string_view sql, const Args&... args) {
    Statement& statement = cached(sql);
    int index = 0;
    (statement.bind(++index, args), ...);
    return statement;
  }
  // Runs a statement that returns no rows; answers the number of changed rows.
  template <class... Args>
  int run(std::string_view sql, const Args&... args) {
    Statement& statement = query(sql, args...);
    while (statement.step()) {
    }
    return changes();
  }

  int changes() const;

 private:
  Statement& cached(std::string_view sql);

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

// BEGIN IMMEDIATE … COMMIT; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace zentimo::cloud::db
