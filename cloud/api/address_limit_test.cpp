#include "cloud/api/address_limit.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::api {
namespace {

TEST(AddressLimit, AFullTableStillCountsNewAddresses) {
  std::int64_t now = 0;
  AddressLimit limit(2, 600, [&now] { return now; });
  // Fill the table within one window, so none of it has passed.
  for (std::size_t i = 0; i < AddressLimit::tracked_addresses; ++i) ASSERT_FALSE(limit.take("10.0." + std::to_string(i)));
  now += 1000;
  const std::string newcomer = "203.0.113.7";
  EXPECT_FALSE(limit.take(newcomer));
  EXPECT_FALSE(limit.take(newcomer));
  EXPECT_EQ(limit.take(newcomer), 600);
  // The oldest windows made room; the newest are still counted.
  EXPECT_FALSE(limit.take("10.0." + std::to_string(AddressLimit::tracked_addresses - 1)));
  EXPECT_EQ(limit.take("10.0." + std::to_string(AddressLimit::tracked_addresses - 1)), 599);

  now += 600'000;
  EXPECT_FALSE(limit.take(newcomer));
}

}  // namespace
}  // namespace zentimo::cloud::api
