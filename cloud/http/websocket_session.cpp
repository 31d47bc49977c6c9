#include "cloud/http/websocket_session.hpp"

#include <boost/asio/compose.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <deque>
#include <memory>
#include <optional>

namespace zentimo::cloud::http {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The connection under a realtime socket. Once the server is closing it, what it still reads of the
// peer is bounded: Beast reads until the peer answers the close or closes its side, so a peer that
// keeps sending instead would be read for as long as the close may take.
class RealtimeStream : public beast::tcp_stream {
 public:
  using beast::tcp_stream::tcp_stream;

  static constexpr net::error::basic_errors cut_off_error = net::error::connection_aborted;

  // From now on, reads together take at most `read_after_close_bytes`; past them they fail with
  // `cut_off_error`.
  void limit_reads() {
    if (!left_) left_ = read_after_close_bytes;
  }
  // Whether the peer was still sending when the bound ran out.
  bool cut_off() const { return left_ == 0; }

  // Hides the tcp_stream's own, which Beast's websocket stream calls for every read. Each read
  // charges what it asks for.
  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    const std::size_t wanted = net::buffer_size(buffers);
    if (!left_ || wanted == 0) return beast::tcp_stream::async_read_some(buffers, std::forward<Handler>(handler));
    const std::size_t size = std::min(*left_, wanted);
    *left_ -= size;
    if (size > 0)
      return beast::tcp_stream::async_read_some(beast::buffers_prefix(size, buffers), std::forward<Handler>(handler));
    return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
        [this](auto&& completion) {
          net::post(get_executor(), beast::bind_front_handler(std::move(completion), cut_off_error, std::size_t{0}));
        },
        handler);
  }

 private:
  std::optional<std::size_t> left_;
};

// The end of the connection after the close frames: the server shuts its side, then reads until the
// peer closes its own, within the stream's read bound. A peer cut off by the bound keeps its
// connection, unread, until the session's deadline closes it.
class Teardown {
 public:
  explicit Teardown(RealtimeStream& stream) : stream_(stream) {}

  template <class Self>
  void operator()(Self& self, beast::error_code error = {}, std::size_t = 0) {
    if (!started_) {
      started_ = true;
      stream_.limit_reads();
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
    if (!error) return stream_.async_read_some(net::buffer(*discard_), std::move(self));
    if (error == RealtimeStream::cut_off_error) return self.complete(error);
    beast::error_code ignored;
    stream_.socket().close(ignored);
    self.complete(error == net::error::eof ? beast::error_code() : error);
  }

 private:
  RealtimeStream& stream_;
  // Outside the operation, which moves while a read into it is pending.
  std::unique_ptr<std::array<char, 2048>> discard_ = std::make_unique<std::array<char, 2048>>();
  bool started_ = false;
};

// Found by Beast's websocket stream for its next layer, ahead of the one for any tcp_stream.
template <class Handler>
void async_teardown(beast::role_type, RealtimeStream& stream, Handler&& handler) {
  net::async_compose<Handler, void(beast::error_code)>(Teardown(stream), handler, stream.socket());
}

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
    // Once closing, only the close reads what the peer sends.
    if (!closing_) read();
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

  // Called by the hub, like send: the close follows what is already queued, and nothing more the
  // peer sends is read until then. A peer that neither reads nor answers the close (one flooding the
  // socket) is cut off after a few seconds.
  void close(realtime::CloseCode code, std::string reason) {
    if (finished_ || closing_) return;
    closing_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (queue_.empty()) send_close();
    close_later();
  }

  // The close reads until the peer answers it, within the read bound. A peer cut off by the bound is
  // left to the deadline, so the close frame still reaches it if it reads.
  void send_close() {
    socket_.next_layer().limit_reads();
    socket_.async_close(*closing_, [self = shared_from_this()](beast::error_code error) {
      if (!error) self->end();
    });
  }

  void close_later() {
    if (deadline_set_) return;
    deadline_set_ = true;
    close_deadline_.expires_after(std::chrono::seconds(5));
    close_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->end();
    });
  }

  void end() {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
    finish();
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
    const bool open = beast::get_lowest_layer(socket_).socket().is_open();
    // A peer cut off while it kept sending stays unread until the deadline: held back by its own
    // full buffers rather than free to connect again at once.
    if (open && socket_.next_layer().cut_off()) return close_later();
    // A closed socket frees its slot now, not when the last pending handler lets the session go:
    // the peer, which has seen the close, may already be connecting again.
    if (!open) slot_.release();
    close_deadline_.cancel();
  }

  ServerState& state_;
  ConnectionLimits::Slot slot_;
  websocket::stream<RealtimeStream> socket_;
  realtime::Framing framing_;
  net::steady_timer close_deadline_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::optional<websocket::close_reason> closing_;
  realtime::Hub::ConnectionId id_ = 0;
  bool finished_ = false;
  bool deadline_set_ = false;
  WriteBudget::Holder holder_;
};

}  // namespace

void start_websocket_session(ServerState& state, tcp::socket socket, Request request, realtime::Framing framing,
                             std::string address) {
  std::make_shared<WebSocketSession>(state, std::move(socket), framing, std::move(address))->run(std::move(request));
}

}  // namespace zentimo::cloud::http
