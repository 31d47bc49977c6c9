#pragma once
// Reads HTTP/1.1 requests out of the bytes a connection receives, with every part bounded: the
// header, the body, and the bytes held while a line is still incomplete (a chunk header with its
// extensions, a trailer), so no client grows the buffer by what it sends. The body's bound may
// depend on the target and is known once the header is read, so a body its route would refuse is
// never read.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zentimo::cloud::http {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

struct ReadLimits {
  std::size_t header_bytes = 16 * 1024;
  std::size_t body_bytes = 1024 * 1024;
  // Received bytes not yet parsed: a whole header, and a little more for what follows it.
  std::size_t buffer_bytes = 20 * 1024;
};

// A tighter body bound for some request targets; nullopt keeps the limits' `body_bytes`.
using RouteBodyBytes = std::function<std::optional<std::size_t>(std::string_view target)>;

// A request that cannot be read: answered with this, then the connection closes.
struct Refusal {
  int status;
  std::string message;
};

// Not enough bytes yet for a request.
struct NeedMore {};

class RequestReader {
 public:
  explicit RequestReader(ReadLimits limits, RouteBodyBytes route_body_bytes = {});

  // Where the next received bytes go; never empty, since a full buffer is refused by `next`.
  boost::asio::mutable_buffer prepare();
  void commit(std::size_t received);

  // What the bytes so far make. After a request, the next call starts on the bytes that followed
  // it (a pipelined request); after a refusal the reader is done.
  std::variant<NeedMore, Request, Refusal> next();

  // Whether no byte of a further request has arrived, so closing loses nothing.
  bool idle() const { return buffer_.size() == 0 && !started_; }

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
  void start();

  ReadLimits limits_;
  RouteBodyBytes route_body_bytes_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  bool started_ = false;
  bool header_checked_ = false;
};

}  // namespace zentimo::cloud::http
