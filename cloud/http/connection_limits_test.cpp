/*
 * Runs one set of limits, five connections in all and two per address, through opening, closing
 * and releasing slots.
 */
#include "cloud/http/connection_limits.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace zentimo::cloud::http {
namespace {

TEST(ConnectionLimits, CountInAllAndPerAddressButNotForTheTrustedProxy) {
  const Addressing addressing{false, "10.0.0.1"};
  ConnectionLimits limits(5, 2, addressing);
  std::deque<ConnectionLimits::Slot> open;
  open.emplace_back(limits, "192.0.2.1");
  open.emplace_back(limits, "192.0.2.1");
  EXPECT_FALSE(limits.admits("192.0.2.1"));
  EXPECT_TRUE(limits.admits("192.0.2.2"));

  open.emplace_back(limits, "10.0.0.1");
  open.emplace_back(limits, "10.0.0.1");
  EXPECT_TRUE(limits.admits("10.0.0.1")) << "the proxy carries many clients";
  // This fifth connection reaches the overall cap, which refuses even the trusted proxy.
  open.emplace_back(limits, "10.0.0.1");
  EXPECT_FALSE(limits.admits("192.0.2.2")) << "five in all";
  EXPECT_FALSE(limits.admits("10.0.0.1"));

  // Dropping the proxy's third slot leaves four in all.
  open.pop_back();
  EXPECT_TRUE(limits.admits("192.0.2.2"));
  open.pop_front();
  EXPECT_TRUE(limits.admits("192.0.2.1")) << "a closed connection frees its slot";
  open.emplace_back(limits, "192.0.2.1");
  EXPECT_FALSE(limits.admits("192.0.2.1"));
  open.back().release();
  // The second release is a no-op, guarded by released_.
  open.back().release();
  EXPECT_TRUE(limits.admits("192.0.2.1")) << "released once, before the session ends";
  open.pop_back();
  open.emplace_back(limits, "192.0.2.1");
  EXPECT_FALSE(limits.admits("192.0.2.1")) << "a released slot is not freed again when it goes";
}

}  // namespace
}  // namespace zentimo::cloud::http
