// Any query string on a table's REST path: the read and write query parsers and the Prefer header
// answer a query or an error in the database's terms, and a parsed read runs against stored rows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/api/cloud_api.hpp"
#include "cloud/test_support.hpp"

using namespace zentimo::cloud;

namespace {

constexpr const char* ada = "11111111-1111-4111-8111-111111111111";

testing::Store& store() {
  static testing::Store* const store = [] {
    auto* made = new testing::Store;
    const nlohmann::json customer = {{"id", "22222222-2222-4222-8222-222222222222"}, {"owner_user_id", ada}, {"name", "Acme"},
                                     {"currency", "EUR"}};
    made->rows.write(*rest::find_table("customers"), ada, customer, {}, rest::Resolution::none).value();
    made->rows.write(*rest::find_table("active_timer_states"), ada,
                    {{"owner_user_id", ada}, {"state", {{"kind", "idle"}}}}, {}, rest::Resolution::none)
        .value();
    return made;
  }();
  return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  (void)rest::parse_preferences(query);
  const auto target = api::split_target("/rest/v1/t?" + std::string(query));
  if (!target) return 0;
  for (const auto& table : rest::all_tables()) {
    if (const auto read = rest::parse_read_query(table, target->params, 64)) {
      const auto selected = store().rows.select(table, std::string(ada), *read);
      if (!nlohmann::json::parse(selected.json).is_array()) __builtin_trap();
    } else if (read.error().status != 400) {
      __builtin_trap();
    }
    const auto write = rest::parse_write_query(table, target->params);
    if (!write && write.error().status != 400) __builtin_trap();
  }
  return 0;
}
