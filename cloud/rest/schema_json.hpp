#pragma once
// The tables this cloud serves, as `zentimo-cloud schema` prints them, so that a check can hold
// them against the hosted migrations and the pages' column map:
//   [{"name": "customers", "primary_key": "id",
//     "columns": [{"name": "id", "type": "uuid", "nullable": false}, ...]}, ...]
// Types are PostgreSQL's names for them, as information_schema.columns gives them.
#include <nlohmann/json.hpp>

namespace zentimo::cloud::rest {

nlohmann::json schema_json();

}  // namespace zentimo::cloud::rest
