#include "cloud/http/request_reader.hpp"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <algorithm>

namespace zentimo::cloud::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace {

// A body is framed by Content-Length or by a coding list ending in "chunked"; any other last
// coding would leave the body's end to the connection's close, which a request cannot use, and
// the body's bytes would be read as a next request.
bool framing_ok(const Request& header) {
  std::optional<beast::string_view> last;
  const auto [begin, end] = header.equal_range(bhttp::field::transfer_encoding);
  for (auto field = begin; field != end; ++field)
    for (const auto coding : bhttp::token_list(field->value())) last = coding;
  return !header.count(bhttp::field::transfer_encoding) || (last && beast::iequals(*last, "chunked"));
}

Refusal body_too_large() { return {413, "Request body too large"}; }

}  // namespace

RequestReader::RequestReader(ReadLimits limits, RouteBodyBytes route_body_bytes)
    : limits_(limits), route_body_bytes_(std::move(route_body_bytes)), buffer_(limits.buffer_bytes) {
  start();
}

void RequestReader::start() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(limits_.header_bytes));
  parser_->body_limit(limits_.body_bytes);
  parser_->eager(false);  // stop after the header, whose target decides the body's bound
  started_ = false;
  header_checked_ = false;
}

boost::asio::mutable_buffer RequestReader::prepare() {
  return buffer_.prepare(std::min<std::size_t>(buffer_.max_size() - buffer_.size(), 16 * 1024));
}

void RequestReader::commit(std::size_t received) {
  buffer_.commit(received);
  if (received > 0) started_ = true;
}

std::variant<NeedMore, Request, Refusal> RequestReader::next() {
  while (true) {
    beast::error_code error;
    const std::size_t used = buffer_.size() == 0 ? 0 : parser_->put(buffer_.data(), error);
    buffer_.consume(used);
    if (used > 0) started_ = true;
    if (error == bhttp::error::body_limit) return body_too_large();
    if (error == bhttp::error::header_limit) return Refusal{431, "Request headers too large"};
    if (error && error != bhttp::error::need_more) return Refusal{400, "Malformed request"};
    if (parser_->is_header_done() && !header_checked_) {
      header_checked_ = true;
      if (!framing_ok(parser_->get())) return Refusal{400, "Transfer-Encoding must end in chunked"};
      std::size_t body_bytes = limits_.body_bytes;
      if (route_body_bytes_)
        body_bytes = std::min(body_bytes, route_body_bytes_(parser_->get().target()).value_or(body_bytes));
      if (parser_->content_length().value_or(0) > body_bytes) return body_too_large();
      parser_->body_limit(body_bytes);  // counts the chunks of a chunked body
      parser_->eager(true);
    }
    if (parser_->is_done()) {
      Request request = parser_->release();
      start();
      started_ = buffer_.size() > 0;
      return request;
    }
    if (error == bhttp::error::need_more || used == 0) {
      if (buffer_.size() < buffer_.max_size()) return NeedMore{};
      // The parser still waits for the end of a line that fills the whole buffer.
      return parser_->is_header_done() ? Refusal{400, "Request line too long"}
                                       : Refusal{431, "Request headers too large"};
    }
  }
}

}  // namespace zentimo::cloud::http
