#pragma once
// Rows of the public tables on SQLite, with the row rules of the hosted project: a user reads and
// writes only rows whose `owner_user_id` is theirs, a write can neither give a row away nor take
// over another user's row with the same key, and nothing is ever deleted.
#include "cloud/clock.hpp"
#include "cloud/db/database.hpp"
#include "cloud/rest/query.hpp"

namespace zentimo::cloud::rest {

// One committed row change, for the realtime feed.
struct Change {
  Change(const Table* table, std::string type, nlohmann::json record, std::string commit_timestamp)
      : table(table), type(std::move(type)), record(std::move(record)), record_text(this->record.dump()),
        commit_timestamp(std::move(commit_timestamp)) {}

  const Table* table;
  std::string type;  // "INSERT" or "UPDATE"
  nlohmann::json record;
  std::string record_text;  // printed once: stored and sent as it is (rows may be large)
  std::string commit_timestamp;
};

struct Selected {
  std::string json;  // an array
  std::size_t count = 0;
  std::size_t offset = 0;
  std::optional<std::size_t> total;  // every matching row, when the query asked for it
};

// The answer's Content-Range: "first-last/total", "*/total" for no rows, "*" for an uncounted total.
std::string content_range(const Selected& selected);

struct WriteResult {
  nlohmann::json rows = nlohmann::json::array();  // the written rows, projected
  std::vector<Change> changes;
};

class RowStore {
 public:
  RowStore(db::Database& db, Clock clock);

  // The user's rows matching the query, the page it asks for. No user (anonymous): none.
  Selected select(const Table& table, const std::optional<std::string>& user_id, const ReadQuery& query);

  // Inserts the body's row (an object) or rows (an array of objects), resolving key conflicts as
  // asked; all or nothing.
  std::expected<WriteResult, ApiError> write(const Table& table, const std::string& user_id,
                                             const nlohmann::json& body, const WriteQuery& query,
                                             Resolution resolution);

 private:
  // A stored row's owner and text: the text is parsed only when some of it is kept.
  struct StoredRow {
    std::string owner;
    std::string json;
  };
  std::optional<StoredRow> find(const Table& table, const std::string& key);

  db::Database& db_;
  Clock clock_;
};

}  // namespace zentimo::cloud::rest
