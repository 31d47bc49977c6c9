#include "cloud/untrusted_json.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(UntrustedJson, NestingIsBoundedWhileReading) {
  const struct {
    std::string text;
    std::size_t max_depth;
    std::optional<JsonProblem> problem;
  } cases[] = {
      {"1", 1, std::nullopt},
      {"[]", 1, std::nullopt},
      {"[[]]", 1, JsonProblem::too_deep},
      {nested(64), 64, std::nullopt},
      {nested(65), 64, JsonProblem::too_deep},
      {R"({"a":{"b":[1]}})", 3, std::nullopt},
      {R"({"a":{"b":[1]}})", 2, JsonProblem::too_deep},
      // Far deeper than any stack holds when copied: refused before it is built.
      {nested(300'000), 64, JsonProblem::too_deep},
      {std::string(300'000, '['), 64, JsonProblem::too_deep},
      {"[1,", 64, JsonProblem::invalid},
      {"", 64, JsonProblem::invalid},
  };
  for (const auto& [text, max_depth, problem] : cases) {
    const auto parsed = parse_untrusted(text, max_depth);
    if (problem) {
      ASSERT_FALSE(parsed) << text.substr(0, 40);
      EXPECT_EQ(parsed.error(), *problem) << text.substr(0, 40);
    } else {
      EXPECT_TRUE(parsed) << text.substr(0, 40);
    }
  }
}

TEST(UntrustedJson, ObjectsNestTooDeepLikeArrays) {
  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += R"({"a":)";
  deep += "1" + std::string(100'000, '}');
  EXPECT_EQ(parse_untrusted(deep, 64).error(), JsonProblem::too_deep);
}

}  // namespace
}  // namespace zentimo::cloud
