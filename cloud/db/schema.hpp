#pragma once
#include "cloud/db/database.hpp"

namespace zentimo::cloud::db {

// Creates the tables of the store when missing. Times are milliseconds since the epoch.
void prepare_schema(Database& db);

}  // namespace zentimo::cloud::db
