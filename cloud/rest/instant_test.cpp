#include "cloud/rest/instant.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::rest {
namespace {

TEST(InstantTest, TextFormsOfOneInstantAreEqual) {
  const auto noon = instant_of("2025-03-01T12:00:00Z");
  ASSERT_TRUE(noon);
  for (const char* same : {"2025-03-01T12:00:00.000Z", "2025-03-01T12:00:00+00:00", "2025-03-01T12:00:00.000000+00:00",
                           "2025-03-01 12:00:00", "2025-03-01T12:00", "2025-03-01T13:30:00+01:30",
                           "2025-03-01T13:30:00+0130", "2025-03-01T02:00:00-10", "2025-02-28T24:00:00-12:00",
                           "2025-03-01T11:59:60Z", "2025-03-01T11:59:59.9999996Z"})
    EXPECT_EQ(instant_of(same), noon) << same;
}

TEST(InstantTest, OrderIsTheInstantsNotTheText) {
  // Each pair is earlier < later though a text comparison reads several of them the other way.
  const std::pair<const char*, const char*> ordered[] = {
      {"2025-03-01T12:00:00+00:00", "2025-03-01T12:00:00.000001Z"},
      {"2025-03-01T12:00:00.45+00:00", "2025-03-01T12:00:00.5+00:00"},
      {"2025-03-01T12:00:00.9+00:00", "2025-03-01T12:00:01+00:00"},
      {"2025-03-01T12:30:00+01:00", "2025-03-01T12:00:00Z"},
      {"2025-03-01T12:00:00.0000004Z", "2025-03-01T12:00:00.0000005Z"},
      {"1999-12-31T23:59:59Z", "2000-01-01T00:00:00Z"},
  };
  for (const auto& [earlier, later] : ordered) {
    ASSERT_TRUE(instant_of(earlier) && instant_of(later)) << earlier << " " << later;
    EXPECT_LT(*instant_of(earlier), *instant_of(later)) << earlier << " < " << later;
  }
}

TEST(InstantTest, OtherTextIsNoInstant) {
  for (const char* text : {"", "2025-03-01", "2025-02-30T12:00:00Z", "2025-03-01T12:00:00.Z", "2025-03-01T12:00:00+1",
                           "2025-03-01T12:00:00 UTC", "yesterday"})
    EXPECT_FALSE(instant_of(text)) << text;
}

}  // namespace
}  // namespace zentimo::cloud::rest
