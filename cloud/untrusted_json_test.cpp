#include "cloud/untrusted_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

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
      // Brackets inside strings, escaped quotes included, do not nest.
      {R"(["[[[[", "\"[[[[", {"{{": "}}]]"}])", 2, std::nullopt},
      {R"(["\\", [[]]])", 2, JsonProblem::too_deep},
      {"\"" + std::string(1000, '[') + "\"", 1, std::nullopt},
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

// The best of a few runs, in microseconds.
template <class Parse>
double fastest(Parse parse) {
  double best = 1e18;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    parse();
    best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Every body and realtime frame from outside is parsed here, before any account or rate check: the
// bound must cost about what the parse itself costs, whatever the document's shape.
TEST(UntrustedJson, TheBoundKeepsTheParseLinear) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "timings under a sanitizer measure its instrumentation";
#endif
  std::string empty_objects = "[";
  while (empty_objects.size() < 1024 * 1024) empty_objects += "{},";
  empty_objects += "{}]";
  std::string nested_at_bound = "[";
  while (nested_at_bound.size() < 1024 * 1024) nested_at_bound += nested(63, '[', ']') + ",";
  nested_at_bound += "1]";
  for (const std::string* text : {&empty_objects, &nested_at_bound}) {
    ASSERT_TRUE(parse_untrusted(*text, 64));
    std::size_t elements = 0;
    const double bounded = fastest([&] { elements += parse_untrusted(*text, 64)->size(); });
    const double plain = fastest([&] { elements += nlohmann::json::parse(*text).size(); });
    EXPECT_GT(elements, 0u);
    EXPECT_LT(bounded, 10 * plain) << text->substr(0, 20) << ": " << bounded << " us against " << plain << " us";
  }
}

}  // namespace
}  // namespace zentimo::cloud
