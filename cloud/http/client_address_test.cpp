/*
 * Checks case by case how peers map to limit keys and when X-Forwarded-For replaces the peer.
 */
#include "cloud/http/client_address.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::http {
namespace {

TEST(ClientAddress, EveryLoopbackAddressIsOneClient) {
  const Addressing shared;
  for (const char* peer : {"127.0.0.1", "127.0.0.2", "127.255.255.254", "::1", "::ffff:127.0.0.9"})
    EXPECT_EQ(client_key(shared, peer), "loopback") << peer;
  EXPECT_EQ(client_key(shared, "::ffff:203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(client_key(shared, "203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(client_key(shared, "128.0.0.1"), "128.0.0.1");

  Addressing apart;
  apart.loopback_apart = true;
  EXPECT_EQ(client_key(apart, "127.0.0.2"), "127.0.0.2");
  // With loopback kept apart, the mapped form still folds to its IPv4 text.
  EXPECT_EQ(client_key(apart, "::ffff:127.0.0.2"), "127.0.0.2");
}

TEST(ClientAddress, OnlyTheTrustedProxyNamesTheClient) {
  Addressing proxied;
  proxied.trusted_proxy = "10.0.0.2";
  EXPECT_EQ(request_client(proxied, "10.0.0.2", "198.51.100.1"), "198.51.100.1");
  // The proxy appends the address it saw: earlier entries are the client's own claim.
  EXPECT_EQ(request_client(proxied, "10.0.0.2", "127.0.0.1, 198.51.100.1"), "198.51.100.1");
  EXPECT_EQ(request_client(proxied, "10.0.0.2", ""), "10.0.0.2");
  EXPECT_EQ(request_client(proxied, "10.0.0.2", "198.51.100.1, unknown"), "10.0.0.2");
  // The header counts only on a connection from the proxy. Any other peer, or no configured proxy,
  // keeps the peer's key.
  EXPECT_EQ(request_client(proxied, "203.0.113.7", "198.51.100.1"), "203.0.113.7");
  EXPECT_EQ(request_client({}, "203.0.113.7", "198.51.100.1"), "203.0.113.7");

  Addressing local_proxy;
  local_proxy.trusted_proxy = "127.0.0.1";
  EXPECT_TRUE(from_trusted_proxy(local_proxy, client_key(local_proxy, "127.0.0.5")));
  EXPECT_EQ(request_client(local_proxy, "loopback", "198.51.100.1"), "198.51.100.1");
}

}  // namespace
}  // namespace zentimo::cloud::http
