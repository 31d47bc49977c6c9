/*
 * Serves one TCP connection. It reads a request through RequestReader under the I/O timeout,
 * answers it from the API or a static page, writes the answer, and loops while keep-alive holds; a
 * WebSocket upgrade hands the socket over instead. Every async callback holds a shared_ptr to the
 * session, so the session lives until its last callback. The connection slot counts against the
 * limits for the session's life, and each response's bytes are charged to the shared write budget
 * while they are written.
 */
#include "cloud/http/http_session.hpp"

#include "cloud/http/request_reader.hpp"
#include "cloud/http/static_files.hpp"
#include "cloud/http/websocket_session.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

namespace zentimo::cloud::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

using Response = bhttp::response<bhttp::string_body>;

// Without configured pages or a matching page the answer is a JSON 404; a found file is read whole
// into the body.
api::HttpResponse page_response(const ServerSettings& settings, const std::string& path) {
  const auto page = settings.pages ? find_page(*settings.pages, path) : std::nullopt;
  if (!page) return api::json_response(404, {{"message", "Not found"}});
  std::ifstream input(page->file, std::ios::binary);
  std::ostringstream content;
  content << input.rdbuf();
  // Built assets carry a content hash in their name; anything answered by a fallback does not.
  const bool hashed_asset = path.starts_with("/assets/") && path.ends_with(page->file.filename().string());
  return {200,
          {{"Content-Type", std::string(content_type_for(page->file))},
           {"Cache-Control", hashed_asset ? "public, max-age=31536000, immutable" : "no-cache"}},
          content.str()};
}

// Header names are lowercased, and for repeated headers insert_or_assign keeps the last value. The
// body is moved out of the beast request. The client is taken from X-Forwarded-For only when the
// peer is the trusted proxy.
api::HttpResponse answer(ServerState& state, Request& request, const std::string& peer) {
  api::HttpRequest plain{std::string(request.method_string()), std::string(request.target()), {},
                         std::move(request.body()),
                         request_client(state.settings.addressing, peer, request["X-Forwarded-For"])};
  for (const auto& field : request) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    plain.headers.insert_or_assign(std::move(name), std::string(field.value()));
  }
  try {
    // An empty result means no API route took the request, so it falls through to pages or a 404.
    if (auto response = state.api.handle(plain)) return std::move(*response);
  } catch (const std::exception& error) {
    log_error("request {} {} failed: {}", plain.method, api::split_target(plain.target).value_or(api::Target{}).path,
              error.what());
    api::HttpResponse failure = api::json_response(500, {{"message", "Internal server error"}});
    api::add_cors_headers(failure);
    return failure;
  }
  const auto target = api::split_target(plain.target);
  // Only a GET with a parsable target looks for a static page.
  api::HttpResponse response = request.method() == bhttp::verb::get && target
                                   ? page_response(state.settings, target->path)
                                   : api::json_response(404, {{"message", "Not found"}});
  api::add_cors_headers(response);
  return response;
}

ReadLimits read_limits(const ServerSettings& settings) {
  ReadLimits limits;
  // Only the body limit comes from the settings; the header and buffer limits keep the ReadLimits
  // defaults.
  limits.body_bytes = settings.body_limit;
  return limits;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ServerState& state, tcp::socket socket, std::string address)
      : state_(state),
        slot_(state.connections, std::move(address)),
        stream_(std::move(socket)),
        reader_(read_limits(state.settings), &api::CloudApi::body_bytes),
        holder_(state.answers.join([this] {
          state_.unread.note();
          beast::error_code ignored;
          stream_.socket().close(ignored);
        })) {}
  // Leaving the budget removes the holder whose callback captures this session.
  ~HttpSession() { state_.answers.leave(holder_); }
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  void run() { read(); }

 private:
  // One request, header and body, within the I/O timeout.
  void read() {
    stream_.expires_after(state_.settings.io_timeout);
    proceed();
  }

  void proceed() {
    auto result = reader_.next();
    // A refusal is written once and the connection then closes, since the stream is no longer at a
    // request boundary.
    if (auto* refusal = std::get_if<Refusal>(&result)) return reply_and_close(refusal->status, refusal->message);
    if (auto* request = std::get_if<Request>(&result)) return handle(std::move(*request));
    // With neither a request nor a refusal yet, it reads more into the reader's free space. A read
    // error, including the timeout, closes the connection.
    stream_.async_read_some(reader_.prepare(), [self = shared_from_this()](beast::error_code error, std::size_t received) {
      if (error) return self->close();
      self->reader_.commit(received);
      self->proceed();
    });
  }

  void handle(Request request) {
    if (websocket::is_upgrade(request)) return upgrade(std::move(request));
    const unsigned version = request.version();
    const bool keep_alive = request.keep_alive();
    write(answer(state_, request, slot_.address()), version, keep_alive);
  }

  void upgrade(Request request) {
    auto framing = state_.api.accept_upgrade(request.target());
    // A refused upgrade is answered as HTTP/1.1 and closes the connection.
    if (!framing) return write(std::move(framing.error()), 11, false);
    // The stream's timeout is cleared before the socket leaves, so the timer cannot act on a
    // socket the WebSocket session now owns.
    stream_.expires_never();
    start_websocket_session(state_, stream_.release_socket(), std::move(request), *framing, slot_.address());
  }

  void reply_and_close(int status, std::string_view message) {
    api::HttpResponse response = api::json_response(status, {{"message", message}});
    api::add_cors_headers(response);
    write(std::move(response), 11, false);
  }

  void write(api::HttpResponse plain, unsigned version, bool keep_alive) {
    // The status number is cast straight to beast's status enum.
    auto response = std::make_shared<Response>(static_cast<bhttp::status>(plain.status), version);
    for (const auto& [name, value] : plain.headers) response->set(name, value);
    response->body() = std::move(plain.body);
    response->keep_alive(keep_alive);
    response->prepare_payload();
    const std::size_t bytes = response->body().size();
    if (!state_.answers.charge(holder_, bytes)) return;  // dropped: the socket is closed
    stream_.expires_after(state_.settings.io_timeout);
    // The shared_ptr keeps the response alive for the async write. Its bytes go back to the budget
    // whatever the outcome.
    bhttp::async_write(stream_, *response,
                       [self = shared_from_this(), response, bytes](beast::error_code error, std::size_t) {
                         self->state_.answers.release(self->holder_, bytes);
                         if (error || !response->keep_alive()) return self->close();
                         // The next request gets a fresh timeout through read().
                         self->read();
                       });
  }

  // Ends the answer and gives the client a moment to read it: closing with unread data would reset
  // the connection before the client read the answer (413 after a large body). Past a little of what
  // it still sends, the rest stays unread until the connection closes.
  void close() {
    beast::error_code ignored;
    // Shutting down sending tells the client the answer is complete while this side can still
    // read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // The stream timeout is cleared so it cannot close the socket during the drain. The linger
    // timer bounds the wait to two seconds instead.
    stream_.expires_never();
    linger_.expires_after(linger);
    linger_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->stream_.close();
    });
    drain(read_after_close_bytes);
  }

  // Each read takes at most the buffer size and the remaining budget, so a 40 KiB budget is read
  // in pieces of up to 16 KiB. At zero, reading stops and the linger timer closes the socket. An
  // error, such as the peer closing, cancels the timer and closes at once.
  void drain(std::size_t budget) {
    if (budget == 0) return;
    const auto buffer = net::buffer(discard_, std::min(budget, discard_.size()));
    stream_.async_read_some(buffer, [self = shared_from_this(), budget](beast::error_code error, std::size_t received) {
      if (error) {
        self->linger_.cancel();
        return self->stream_.close();
      }
      // min keeps the budget from wrapping below zero.
      self->drain(budget - std::min(budget, received));
    });
  }

  static constexpr std::chrono::seconds linger{2};

  ServerState& state_;
  ConnectionLimits::Slot slot_;
  beast::tcp_stream stream_;
  RequestReader reader_;
  WriteBudget::Holder holder_;
  net::steady_timer linger_{stream_.get_executor()};
  // Receives drained bytes, which are never looked at.
  std::array<char, 16 * 1024> discard_;
};

}  // namespace

// After run returns, the session lives only through its pending callbacks.
void start_http_session(ServerState& state, tcp::socket socket, std::string address) {
  std::make_shared<HttpSession>(state, std::move(socket), std::move(address))->run();
}

}  // namespace zentimo::cloud::http
