#include "cloud/http/websocket_session.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <optional>

namespace zentimo::cloud::http {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(ServerState& state, tcp::socket socket, realtime::Framing framing, std::string address)
      : state_(state),
        slot_(state.connections, std::move(address)),
        socket_(std::move(socket)),
        framing_(framing),
        close_deadline_(socket_.get_executor()),
        holder_(state.realtime_queues.join([this] { drop(); })) {}
  ~WebSocketSession() { state_.realtime_queues.leave(holder_); }
  WebSocketSession(const WebSocketSession&) = delete;
  WebSocketSession& operator=(const WebSocketSession&) = delete;

  void run(Request request) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = state_.settings.io_timeout;
    // A peer that answers no ping for a minute is gone. Pings are answered by the browser itself,
    // so a page in a background tab whose heartbeats come late keeps its socket.
    timeout.idle_timeout = std::chrono::seconds(60);
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    socket_.read_message_max(state_.settings.realtime_message_bytes);
    socket_.async_accept(request, beast::bind_front_handler(&WebSocketSession::on_accept, shared_from_this()));
  }

 private:
  void on_accept(beast::error_code error) {
    if (error) return;
    std::weak_ptr<WebSocketSession> self = shared_from_this();
    id_ = state_.hub.connect(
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
      state_.hub.receive(id_, text);
    } catch (const std::exception& failure) {
      log_error("realtime message failed: {}", failure.what());
    }
    read();
  }

  // Called by the hub; never calls back into it, so the hub may be iterating its connections.
  void send(std::string text) {
    if (finished_ || closing_) return;
    if (queued_bytes_ + text.size() > state_.settings.realtime_queue_bytes) {
      state_.realtime_queues.leave(holder_);
      return drop();
    }
    if (!state_.realtime_queues.charge(holder_, text.size())) return;
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write();
  }

  // Too slow a reader: the socket closes at once, and the hub hears of it when the reads fail.
  void drop() {
    state_.too_slow.note();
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
    state_.realtime_queues.release(holder_, queue_.front().size());
    queue_.pop_front();
    if (!queue_.empty()) return write();
    if (closing_) send_close();
  }

  void finish() {
    if (id_ != 0) state_.hub.disconnect(id_);
    id_ = 0;
    finished_ = true;
    close_deadline_.cancel();
  }

  ServerState& state_;
  ConnectionLimits::Slot slot_;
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

}  // namespace

void start_websocket_session(ServerState& state, tcp::socket socket, Request request, realtime::Framing framing,
                             std::string address) {
  std::make_shared<WebSocketSession>(state, std::move(socket), framing, std::move(address))->run(std::move(request));
}

}  // namespace zentimo::cloud::http
