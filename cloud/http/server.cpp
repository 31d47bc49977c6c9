#include "cloud/http/server.hpp"

#include "cloud/http/request_reader.hpp"
#include "cloud/http/static_files.hpp"
#include "cloud/log.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace zentimo::cloud::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view realtime_path = "/realtime/v1/websocket";

// A warning that a flood would repeat: written at most every ten seconds, with the count since.
class ThrottledWarning {
 public:
  explicit ThrottledWarning(std::string_view what) : what_(what) {}
  void note() {
    ++count_;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    log_warning("{} ({} in the last 10 s)", what_, count_);
    count_ = 0;
    next_ = now + std::chrono::seconds(10);
  }

 private:
  std::string_view what_;
  std::size_t count_ = 0;
  std::chrono::steady_clock::time_point next_{};
};

struct Shared {
  const ServerSettings& settings;
  api::CloudApi& api;
  realtime::Hub& hub;
  std::size_t connections = 0;
  std::unordered_map<std::string, std::size_t> connections_by_address{};
  WriteBudget answers{settings.pending_write_bytes};
  WriteBudget realtime_queues{settings.realtime_queue_total_bytes};
  ThrottledWarning refused{"connection limit reached: refusing connections"};
  ThrottledWarning too_slow{"realtime clients too slow: dropping their connections"};
  ThrottledWarning unread{"clients not reading their answers: dropping their connections"};
};

// Counts a live connection for the limits.
class ConnectionSlot {
 public:
  ConnectionSlot(Shared& shared, std::string address) : shared_(shared), address_(std::move(address)) {
    ++shared_.connections;
    ++shared_.connections_by_address[address_];
  }
  ~ConnectionSlot() {
    --shared_.connections;
    const auto found = shared_.connections_by_address.find(address_);
    if (--found->second == 0) shared_.connections_by_address.erase(found);
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  const std::string& address() const { return address_; }

 private:
  Shared& shared_;
  std::string address_;
};

using Response = bhttp::response<bhttp::string_body>;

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

api::HttpResponse answer(Shared& shared, Request& request, const std::string& peer) {
  api::HttpRequest plain{std::string(request.method_string()), std::string(request.target()), {},
                         std::move(request.body()),
                         request_client(shared.settings.addressing, peer, request["X-Forwarded-For"])};
  for (const auto& field : request) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    plain.headers.insert_or_assign(std::move(name), std::string(field.value()));
  }
  try {
    if (auto response = shared.api.handle(plain)) return std::move(*response);
  } catch (const std::exception& error) {
    log_error("request {} {} failed: {}", plain.method, api::split_target(plain.target).value_or(api::Target{}).path,
              error.what());
    api::HttpResponse failure = api::json_response(500, {{"message", "Internal server error"}});
    api::add_cors_headers(failure);
    return failure;
  }
  const auto target = api::split_target(plain.target);
  api::HttpResponse response = request.method() == bhttp::verb::get && target
                                   ? page_response(shared.settings, target->path)
                                   : api::json_response(404, {{"message", "Not found"}});
  api::add_cors_headers(response);
  return response;
}

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(Shared& shared, tcp::socket socket, realtime::Framing framing, std::string address)
      : shared_(shared),
        slot_(shared, std::move(address)),
        socket_(std::move(socket)),
        framing_(framing),
        close_deadline_(socket_.get_executor()),
        holder_(shared.realtime_queues.join([this] { drop(); })) {}
  ~WebSocketSession() { shared_.realtime_queues.leave(holder_); }
  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;

  void run(Request request) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = shared_.settings.io_timeout;
    // A peer that answers no ping for a minute is gone. Pings are answered by the browser itself,
    // so a page in a background tab whose heartbeats come late keeps its socket.
    timeout.idle_timeout = std::chrono::seconds(60);
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    socket_.read_message_max(shared_.settings.body_limit);
    socket_.async_accept(request, beast::bind_front_handler(&WebSocketSession::on_accept, shared_from_this()));
  }

 private:
  void on_accept(beast::error_code error) {
    if (error) return;
    std::weak_ptr<WebSocketSession> self = shared_from_this();
    id_ = shared_.hub.connect(
        framing_,
        [self](std::string text) {
          if (auto session = self.lock()) session->send(std::move(text));
        },
        [self](realtime::CloseCode code, std::string reason) {
          if (auto session = self.lock()) session->close(code, std::move(reason));
        });
    read();
  }

  void read() {
    socket_.async_read(buffer_, beast::bind_front_handler(&WebSocketSession::on_read, shared_from_this()));
  }

  void on_read(beast::error_code error, std::size_t) {
    if (error) return finish();
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    try {
      shared_.hub.receive(id_, text);
    } catch (const std::exception& failure) {
      log_error("realtime message failed: {}", failure.what());
    }
    read();
  }

  // Called by the hub; never calls back into it, so the hub may be iterating its connections.
  void send(std::string text) {
    if (finished_ || closing_) return;
    if (queued_bytes_ + text.size() > shared_.settings.realtime_queue_bytes) {
      shared_.realtime_queues.leave(holder_);
      return drop();
    }
    if (!shared_.realtime_queues.charge(holder_, text.size())) return;
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write();
  }

  // Too slow a reader: the socket closes at once, and the hub hears of it when the reads fail.
  void drop() {
    shared_.too_slow.note();
    finished_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
  }

  // Called by the hub, like send: the close follows what is already queued. A peer that neither
  // reads nor answers the close (one flooding the socket) is cut off after a few seconds.
  void close(realtime::CloseCode code, std::string reason) {
    if (finished_ || closing_) return;
    closing_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (queue_.empty()) send_close();
    close_deadline_.expires_after(std::chrono::seconds(5));
    close_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (error) return;
      beast::error_code ignored;
      beast::get_lowest_layer(self->socket_).socket().close(ignored);
    });
  }

  void send_close() {
    // The read loop ends when the peer answers the close, or at the handshake timeout.
    socket_.async_close(*closing_, [self = shared_from_this()](beast::error_code) {});
  }

  void write() {
    socket_.text(true);
    socket_.async_write(net::buffer(queue_.front()),
                        beast::bind_front_handler(&WebSocketSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code error, std::size_t) {
    if (error) return finish();
    queued_bytes_ -= queue_.front().size();
    shared_.realtime_queues.release(holder_, queue_.front().size());
    queue_.pop_front();
    if (!queue_.empty()) return write();
    if (closing_) send_close();
  }

  void finish() {
    if (id_ != 0) shared_.hub.disconnect(id_);
    id_ = 0;
    finished_ = true;
    close_deadline_.cancel();
  }

  Shared& shared_;
  ConnectionSlot slot_;
  websocket::stream<beast::tcp_stream> socket_;
  realtime::Framing framing_;
  net::steady_timer close_deadline_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::optional<websocket::close_reason> closing_;
  realtime::Hub::ConnectionId id_ = 0;
  bool finished_ = false;
  WriteBudget::Holder holder_;
};

ReadLimits read_limits(const ServerSettings& settings) {
  ReadLimits limits;
  limits.body_bytes = settings.body_limit;
  return limits;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Shared& shared, tcp::socket socket, std::string address)
      : shared_(shared),
        slot_(shared, std::move(address)),
        stream_(std::move(socket)),
        reader_(read_limits(shared.settings)),
        holder_(shared.answers.join([this] {
          shared_.unread.note();
          beast::error_code ignored;
          stream_.socket().close(ignored);
        })) {}
  ~HttpSession() { shared_.answers.leave(holder_); }
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  void run() { read(); }

 private:
  // One request, header and body, within the I/O timeout.
  void read() {
    stream_.expires_after(shared_.settings.io_timeout);
    proceed();
  }

  void proceed() {
    auto result = reader_.next();
    if (auto* refusal = std::get_if<Refusal>(&result)) return reply_and_close(refusal->status, refusal->message);
    if (auto* request = std::get_if<Request>(&result)) return handle(std::move(*request));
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
    write(answer(shared_, request, slot_.address()), version, keep_alive);
  }

  void upgrade(Request request) {
    const auto target = api::split_target(request.target());
    if (!target || target->path != realtime_path) return reply_and_close(404, "Not found");
    std::string key;
    std::string version = "2.0.0";
    for (const auto& [name, value] : target->params) {
      if (name == "apikey") key = value;
      if (name == "vsn") version = value;
    }
    if (!shared_.api.accepts_api_key(key)) return reply_and_close(401, "Invalid API key");
    if (version != "1.0.0" && version != "2.0.0") return reply_and_close(400, "Unsupported protocol version");
    stream_.expires_never();
    std::make_shared<WebSocketSession>(shared_, stream_.release_socket(),
                                       version == "1.0.0" ? realtime::Framing::v1 : realtime::Framing::v2, slot_.address())
        ->run(std::move(request));
  }

  void reply_and_close(int status, std::string_view message) {
    api::HttpResponse response = api::json_response(status, {{"message", message}});
    api::add_cors_headers(response);
    write(response, 11, false);
  }

  void write(api::HttpResponse plain, unsigned version, bool keep_alive) {
    auto response = std::make_shared<Response>(static_cast<bhttp::status>(plain.status), version);
    for (const auto& [name, value] : plain.headers) response->set(name, value);
    response->body() = std::move(plain.body);
    response->keep_alive(keep_alive);
    response->prepare_payload();
    const std::size_t bytes = response->body().size();
    if (!shared_.answers.charge(holder_, bytes)) return;  // dropped: the socket is closed
    stream_.expires_after(shared_.settings.io_timeout);
    bhttp::async_write(stream_, *response,
                       [self = shared_from_this(), response, bytes](beast::error_code error, std::size_t) {
                         self->shared_.answers.release(self->holder_, bytes);
                         if (error || !response->keep_alive()) return self->close();
                         self->read();
                       });
  }

  // Ends the answer, then drains what the client still sends for a moment: closing with unread
  // data would reset the connection before the client read the answer (413 after a large body).
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->stream_.close();
      self->drain();
    });
  }

  Shared& shared_;
  ConnectionSlot slot_;
  beast::tcp_stream stream_;
  RequestReader reader_;
  WriteBudget::Holder holder_;
  std::array<char, 16 * 1024> discard_;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& context, Shared& shared, tcp::endpoint endpoint) : shared_(shared), acceptor_(context) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void run() { accept(); }
  void stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
  }

 private:
  void accept() {
    acceptor_.async_accept(beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
  }

  void on_accept(beast::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted) return;
    if (!error) {
      beast::error_code ignored;
      const std::string address =
          client_key(shared_.settings.addressing, socket.remote_endpoint(ignored).address().to_string());
      const auto by_address = shared_.connections_by_address.find(address);
      const bool address_full = by_address != shared_.connections_by_address.end() &&
                                by_address->second >= shared_.settings.connections_per_address &&
                                !from_trusted_proxy(shared_.settings.addressing, address);
      if (shared_.connections >= shared_.settings.max_connections || address_full) {
        // Closed unanswered: answering would mean reading the request on a slot there is no room for.
        shared_.refused.note();
      } else {
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(shared_, std::move(socket), address)->run();
      }
    }
    accept();
  }

  Shared& shared_;
  tcp::acceptor acceptor_;
};

}  // namespace

void serve(const ServerSettings& settings, api::CloudApi& api, realtime::Hub& hub,
           const std::function<void(std::uint16_t)>& on_listening) {
  // Declared before the context: handlers still pending when it is destroyed release their slots in it.
  Shared shared{settings, api, hub};
  net::io_context context(1);
  const auto listener =
      std::make_shared<Listener>(context, shared, tcp::endpoint(net::ip::make_address(settings.address), settings.port));
  // Sockets that never join (or stopped having) a signed-in channel are closed by the hub's sweep.
  net::steady_timer sweeper(context);
  std::function<void()> sweep = [&] {
    sweeper.expires_after(std::chrono::seconds(1));
    sweeper.async_wait([&](beast::error_code error) {
      if (error) return;
      hub.sweep();
      sweep();
    });
  };
  sweep();
  net::signal_set signals(context, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code error, int signal) {
    if (error) return;
    log_info("signal {}: shutting down", signal);
    listener->stop();
    context.stop();
  });
  listener->run();
  on_listening(listener->port());
  context.run();
}

}  // namespace zentimo::cloud::http
