/*
 * Implements RowStore on one SQLite table, table_rows, which holds every public table's rows as
 * JSON text keyed by table name and key text, with the owner in its own column. select reads only
 * the caller's rows: it pages in SQL when rows go out unchanged, and otherwise parses, filters and
 * counts each row. write checks the body's shape first, then inside one transaction converts each
 * row's values, resolves key conflicts, fills defaults for new rows, enforces ownership and
 * upserts. It returns the projected rows and one Change per stored row, and errors are ApiError
 * values with PostgreSQL or PostgREST codes.
 */
#include "cloud/rest/row_store.hpp"

#include "cloud/rest/instant.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

namespace zentimo::cloud::rest {

using nlohmann::json;

namespace {

// existing_row adds the USING-expression wording for a stored row that belongs to someone else; a
// new or changed row that breaks ownership gets the plain message, which the tests check word for
// word.
ApiError row_rule_violation(const Table& table, bool existing_row) {
  return {403, "42501",
          fmt::format("new row violates row-level security policy{} for table \"{}\"",
                      existing_row ? " (USING expression)" : "", table.name)};
}

ApiError bad_body(std::string message) { return {400, "PGRST102", std::move(message)}; }

// The columns a body row sets, in table order.
std::expected<std::vector<const Column*>, ApiError> sent_columns(const Table& table, const json& row,
                                                                 const WriteQuery& query) {
  // An explicit columns list wins: every listed column is read from each row, and an absent key
  // becomes null. Otherwise the row's own keys are mapped, and any unknown key fails with
  // PGRST204.
  if (!query.columns.empty()) return query.columns;
  std::vector<const Column*> columns;
  for (const auto& [key, value] : row.items()) {
    const Column* column = table.column(key);
    if (!column)
      return std::unexpected(ApiError{400, "PGRST204",
                                      fmt::format("Could not find the '{}' column of '{}' in the schema cache", key,
                                                  table.name)});
    columns.push_back(column);
  }
  return columns;
}

// Key text for table_rows.row_key: a string key is used bare and any other JSON value by its dump,
// so 5 and "5" both give the text 5.
std::string key_text(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Returns nullopt when updated_at is absent or not a string; nullopt compares below any instant,
// so such a row never counts as newer.
std::optional<std::int64_t> updated_instant(const json& row) {
  const auto found = row.find("updated_at");
  if (found == row.end() || !found->is_string()) return std::nullopt;
  return instant_of(found->get_ref<const std::string&>());
}

}  // namespace

RowStore::RowStore(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

std::string content_range(const Selected& selected) {
  const std::string total = selected.total ? std::to_string(*selected.total) : "*";
  if (selected.count == 0) return "*/" + total;
  return fmt::format("{}-{}/{}", selected.offset, selected.offset + selected.count - 1, total);
}

// result starts with the opening bracket and finish closes it, so every return, including the
// anonymous and excluded-owner ones, yields a JSON array.
Selected RowStore::select(const Table& table, const std::optional<std::string>& user_id, const ReadQuery& query) {
  Selected result{"[", 0, query.offset, std::nullopt};
  if (query.count_total) result.total = 0;
  const auto finish = [&result] {
    result.json += ']';
    return std::move(result);
  };
  if (!user_id) return finish();
  // The row rule already narrows to the user: a filter on the owner either repeats it or excludes all.
  std::vector<Filter> filters;
  // Owner filters are settled here without reading any rows; matching ones are dropped so that the
  // fast path below can still apply.
  for (const auto& filter : query.filters) {
    if (filter.column->name != "owner_user_id")
      filters.push_back(filter);
    else if (filter.value != *user_id)
      return finish();
  }
  // rowid follows first insertion, because the upsert's DO UPDATE keeps a row's rowid; row_key
  // sorts by the key's text.
  const std::string_view order = query.order == Order::written         ? "rowid"
                                 : query.order == Order::key_ascending ? "row_key"
                                                                       : "row_key DESC";
  const std::string sql =
      fmt::format("SELECT row_json FROM table_rows WHERE table_name = ? AND owner_user_id = ? ORDER BY {}", order);
  const auto append = [&result](std::string_view text) {
    if (result.count++ > 0) result.json += ',';
    result.json += text;
  };

  if (query.select.empty() && filters.empty()) {
    // Rows go out as stored, so SQLite pages them along the owner's index in the asked order: the
    // rows it skips are never read, only their index entries walked.
    constexpr auto sql_count = [](std::optional<std::size_t> count) -> std::int64_t {
      // A negative limit is none; an offset past every row reads none.
      if (!count) return -1;
      return static_cast<std::int64_t>(std::min<std::size_t>(*count, std::numeric_limits<std::int64_t>::max()));
    };
    auto& rows = db_.query(sql + " LIMIT ? OFFSET ?", table.name, *user_id, sql_count(query.limit), sql_count(query.offset));
    while (rows.step()) append(rows.text(0));
    rows.reset();
    // The total counts all of the user's rows in the table, not only the page, which is right
    // because no filters remain on this path.
    if (query.count_total) {
      auto& total = db_.query("SELECT count(*) FROM table_rows WHERE table_name = ? AND owner_user_id = ?", table.name,
                              *user_id);
      total.step();
      result.total = static_cast<std::size_t>(total.integer(0));
      total.reset();
    }
    return finish();
  }

  // Slow path: every owned row is parsed to apply the filters and the projection, and offset and
  // limit count matching rows only.
  auto& rows = db_.query(sql, table.name, *user_id);
  std::size_t matched = 0;
  while (rows.step()) {
    // wanted means this row falls inside the page. Example: with offset 1 and limit 1 the first
    // match is skipped, the second is appended, and result.count then reaches the limit.
    const bool wanted = matched >= query.offset && (!query.limit || result.count < *query.limit);
    // Once the page is full and no total is wanted, reading stops; with count_total the loop goes
    // on to count every match.
    if (!wanted && !query.count_total && matched >= query.offset) break;
    const json row = json::parse(rows.text(0));
    if (!matches(row, filters)) continue;
    ++matched;
    if (wanted) append(project(row, query.select).dump());
  }
  rows.reset();
  // Replaces the 0 placeholder with the number of matches; it applies only when a count was asked
  // for.
  if (result.total) result.total = matched;
  return finish();
}

// Looks the key up across all owners, since row_key is unique within a table; the owner is
// returned so that write can refuse another user's row.
std::optional<RowStore::StoredRow> RowStore::find(const Table& table, const std::string& key) {
  auto& row = db_.query("SELECT owner_user_id, row_json FROM table_rows WHERE table_name = ? AND row_key = ?",
                        table.name, key);
  if (!row.step()) return std::nullopt;
  StoredRow found{std::string(row.text(0)), std::string(row.text(1))};
  row.reset();
  return found;
}

std::expected<WriteResult, ApiError> RowStore::write(const Table& table, const std::string& user_id, const json& body,
                                                     const WriteQuery& query, Resolution resolution) {
  // The body's shape is checked before the transaction starts: a scalar body or any non-object
  // element fails, and without a columns list every row must have as many keys as the first.
  if (!body.is_object() && !body.is_array()) return std::unexpected(bad_body("Empty or invalid json"));
  const json rows = body.is_object() ? json::array({body}) : body;
  for (const auto& row : rows) {
    if (!row.is_object()) return std::unexpected(bad_body("Empty or invalid json"));
    if (query.columns.empty() && row.size() != rows.front().size())
      return std::unexpected(bad_body("All object keys must match"));
  }

  // One timestamp serves every default and the commit_timestamp of every Change in this write.
  const std::string now = iso_timestamp(clock_());
  // Both lookups are dereferenced directly, so the table needs its primary-key column and an
  // owner_user_id column.
  const Column& key_column = *table.column(table.primary_key);
  const Column& owner_column = *table.column("owner_user_id");
  WriteResult result;
  db::Transaction transaction(db_);
  for (const auto& row : rows) {
    // Columns are converted row by row inside the transaction, and the first failure returns
    // before commit.
    auto columns = sent_columns(table, row, query);
    if (!columns) return std::unexpected(columns.error());
    json sent = json::object();
    for (const Column* column : *columns) {
      const auto found = row.find(column->name);
      auto value = column_value(table, *column, found == row.end() ? json(nullptr) : *found);
      if (!value) return std::unexpected(value.error());
      sent[std::string(column->name)] = std::move(*value);
    }

    const auto key = sent.find(key_column.name);
    std::optional<StoredRow> found;
    // A null or absent key skips the lookup; a column default may fill it later, and a key still
    // null after that is refused below.
    if (key != sent.end() && !key->is_null()) found = find(table, key_text(*key));
    if (found) {
      // ignore_duplicates skips the row and reports neither a row nor a change; none fails the
      // whole write with 409; merge goes on only when the stored row is the caller's own.
      if (resolution == Resolution::ignore_duplicates) continue;
      if (resolution == Resolution::none)
        return std::unexpected(ApiError{409, "23505",
                                        fmt::format("duplicate key value violates unique constraint \"{}_pkey\"", table.name),
                                        fmt::format("Key ({})=({}) already exists.", key_column.name, key_text(*key))});
      if (found->owner != user_id) return std::unexpected(row_rule_violation(table, true));
    }

    // A row sent whole replaces the stored one, which is then not read (rows may be large), unless
    // the newer of the two is kept.
    std::optional<json> existing;
    // The stored row is parsed only when the merge needs it: the body sends fewer columns than the
    // table has, or the table keeps the newest row and must compare updated_at.
    if (found && (sent.size() < table.columns.size() || table.keeps_newest)) existing = json::parse(found->json);
    json stored = existing.value_or(json::object());
    // A new row gets a default for each column not sent; a missing owner fails the row rule before
    // any column default is tried.
    if (!found) {
      for (const auto& column : table.columns) {
        if (sent.contains(column.name)) continue;
        // The row rule is checked before the column constraints, as the database does.
        if (&column == &owner_column) return std::unexpected(row_rule_violation(table, false));
        auto fallback = column_default(table, column, now);
        if (!fallback) return std::unexpected(fallback.error());
        stored[std::string(column.name)] = std::move(*fallback);
      }
    }
    // Sent values overwrite the stored or defaulted ones. The owner must then still be the caller,
    // which refuses both handing a row to another user and inserting a row under someone else's
    // id.
    stored.update(sent);
    if (stored[std::string(owner_column.name)] != user_id) return std::unexpected(row_rule_violation(table, false));
    const auto final_key = stored.find(key_column.name);
    // Reports the error that column_value gives for a null in the key column.
    if (final_key->is_null()) return std::unexpected(column_value(table, key_column, nullptr).error());
    // On a keeps_newest table the merged row is stored only when its updated_at is strictly later
    // than the stored one's; otherwise the stored row is echoed back and no Change is recorded.
    if (existing && table.keeps_newest && !(updated_instant(stored) > updated_instant(*existing))) {
      result.rows.push_back(project(*existing, query.select));
      continue;
    }

    const std::string row_key = key_text(*final_key);
    result.rows.push_back(project(stored, query.select));
    // The Change prints record_text once, and that same text is what gets stored.
    const Change& change = result.changes.emplace_back(&table, found ? "UPDATE" : "INSERT", std::move(stored), now);
    db_.run(
        "INSERT INTO table_rows (table_name, row_key, owner_user_id, row_json) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (table_name, row_key) DO UPDATE SET owner_user_id = excluded.owner_user_id, "
        "row_json = excluded.row_json",
        table.name, row_key, user_id, change.record_text);
  }
  // Commit is reached only after every row has passed its checks.
  transaction.commit();
  return result;
}

}  // namespace zentimo::cloud::rest
