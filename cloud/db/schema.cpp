/*
 * Creates the store's tables and indexes in one exec call. Every statement is IF NOT EXISTS, so
 * running it against an existing file only adds what is missing and leaves existing tables and
 * rows untouched. Columns added to a table that already exists would not be applied this way.
 */
#include "cloud/db/schema.hpp"

namespace zentimo::cloud::db {

void prepare_schema(Database& db) {
  // sign_in_codes keys on user_id, so a user has at most one code row. Deleting a user cascades to
  // codes, failures and sessions, and a session cascades to its refresh tokens; SQLite applies
  // these cascades only while foreign key enforcement is on. table_rows holds one row per table
  // and key, and its two owner indexes serve per-owner lookups and key-ordered paging.
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  last_sign_in_at INTEGER
);
-- One pending code per user: a new request replaces the previous one.
CREATE TABLE IF NOT EXISTS sign_in_codes (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  auth_code_hash TEXT UNIQUE,
  code_challenge TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0
);
-- Wrong codes per account across codes, for the verification lock; pruned to the failure window.
CREATE TABLE IF NOT EXISTS code_failures (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  failed_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS code_failures_user ON code_failures(user_id, failed_at);
CREATE TABLE IF NOT EXISTS auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  ended_at INTEGER
);
CREATE INDEX IF NOT EXISTS auth_sessions_user ON auth_sessions(user_id);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX IF NOT EXISTS refresh_tokens_session ON refresh_tokens(session_id);
-- Rows of the public tables as JSON, keyed by table and primary key.
CREATE TABLE IF NOT EXISTS table_rows (
  table_name TEXT NOT NULL,
  row_key TEXT NOT NULL,
  owner_user_id TEXT,
  row_json TEXT NOT NULL,
  UNIQUE (table_name, row_key)
);
CREATE INDEX IF NOT EXISTS table_rows_owner ON table_rows(table_name, owner_user_id);
-- Reads in key order page along this one instead of sorting the owner's rows.
CREATE INDEX IF NOT EXISTS table_rows_owner_key ON table_rows(table_name, owner_user_id, row_key);
)sql");
}

}  // namespace zentimo::cloud::db
