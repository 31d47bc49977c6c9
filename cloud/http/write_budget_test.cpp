#include "cloud/http/write_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zentimo::cloud::http {
namespace {

TEST(WriteBudget, DropsTheHoldersWithTheMostFirst) {
  WriteBudget budget(100);
  std::vector<int> dropped;
  const auto holder = [&](int name) { return budget.join([&dropped, name] { dropped.push_back(name); }); };
  const auto a = holder(1), b = holder(2), c = holder(3);
  EXPECT_TRUE(budget.charge(a, 50));
  EXPECT_TRUE(budget.charge(b, 30));
  EXPECT_TRUE(budget.charge(c, 10));
  // 10 more do not fit: the one holding the most goes.
  EXPECT_TRUE(budget.charge(c, 20));
  EXPECT_EQ(dropped, std::vector<int>{1});
  EXPECT_EQ(budget.held(), 60u);
  // A dropped holder is charged nothing more; its late releases change nothing.
  EXPECT_FALSE(budget.charge(a, 1));
  budget.release(a, 50);
  EXPECT_EQ(budget.held(), 60u);

  // The charging holder itself goes when it would hold the most.
  EXPECT_FALSE(budget.charge(b, 60));
  EXPECT_EQ(dropped, (std::vector<int>{1, 2}));
  EXPECT_EQ(budget.held(), 30u);

  budget.release(c, 30);
  EXPECT_EQ(budget.held(), 0u);
  const auto d = holder(4);
  EXPECT_TRUE(budget.charge(d, 100));
  EXPECT_FALSE(budget.charge(holder(5), 101));
  budget.leave(d);
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace zentimo::cloud::http
