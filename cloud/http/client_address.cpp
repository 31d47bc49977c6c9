/*
 * Turns a socket peer address or an X-Forwarded-For entry into the key the per-address limits
 * count under. The text is parsed as an IP address, IPv4-mapped IPv6 is folded to plain IPv4, and
 * every loopback address becomes one key unless loopback_apart is set. Text that does not parse is
 * used as given.
 */
#include "cloud/http/client_address.hpp"

#include <boost/asio/ip/address.hpp>

namespace zentimo::cloud::http {

namespace ip = boost::asio::ip;

namespace {

// Trims spaces and tabs first, since an entry after a comma in X-Forwarded-For carries a leading
// space.
std::optional<ip::address> parse(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  boost::system::error_code error;
  ip::address address = ip::make_address(std::string(text), error);
  if (error) return std::nullopt;
  // An IPv4 client of a dual-stack socket is the same client as over IPv4.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

}  // namespace

std::string client_key(const Addressing& addressing, std::string_view peer) {
  const auto address = parse(peer);
  if (!address) return std::string(peer);
  if (!addressing.loopback_apart && address->is_loopback()) return "loopback";
  return address->to_string();
}

bool from_trusted_proxy(const Addressing& addressing, std::string_view peer_key) {
  return addressing.trusted_proxy && client_key(addressing, *addressing.trusted_proxy) == peer_key;
}

std::string request_client(const Addressing& addressing, const std::string& peer_key, std::string_view forwarded_for) {
  if (!from_trusted_proxy(addressing, peer_key)) return peer_key;
  const auto comma = forwarded_for.rfind(',');
  const std::string_view last = comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
  if (!parse(last)) return peer_key;
  return client_key(addressing, last);
}

}  // namespace zentimo::cloud::http
