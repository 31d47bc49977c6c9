/*
 * Runs the server on one io_context thread. A Listener accepts connections and starts an HTTP
 * session for each one the connection limits admit under its client key; a refused one is closed
 * unanswered when its socket goes out of scope. serve builds the shared ServerState, the listener,
 * a once-a-second hub sweep and a SIGINT/SIGTERM handler that closes the acceptor and stops the
 * context, then reports the bound port and runs until stopped.
 */
#include "cloud/http/server.hpp"

#include "cloud/http/http_session.hpp"
#include "cloud/http/server_state.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>

#include <memory>

namespace zentimo::cloud::http {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // These Asio calls throw on failure, so an address that cannot be bound ends serve before
  // on_listening is called.
  Listener(net::io_context& context, ServerState& state, tcp::endpoint endpoint) : state_(state), acceptor_(context) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
  }

  // The port actually bound, which differs from the settings when they ask for port 0.
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void run() { accept(); }
  void stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
  }

 private:
  void accept() {
    // The handler holds a shared_ptr to the listener, so a Listener must be owned by a shared_ptr
    // and lives while an accept is pending.
    acceptor_.async_accept(beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
  }

  void on_accept(beast::error_code error, tcp::socket socket) {
    // Closing the acceptor in stop() aborts the pending accept; returning without a new accept
    // ends the loop.
    if (error == net::error::operation_aborted) return;
    if (!error) {
      beast::error_code ignored;
      const std::string address =
          client_key(state_.settings.addressing, socket.remote_endpoint(ignored).address().to_string());
      if (!state_.connections.admits(address)) {
        state_.refused.note();  // closed unanswered
      } else {
        socket.set_option(tcp::no_delay(true), ignored);
        start_http_session(state_, std::move(socket), address);
      }
    }
    // Any other accept error is skipped and accepting goes on.
    accept();
  }

  ServerState& state_;
  tcp::acceptor acceptor_;
};

}  // namespace

void serve(const ServerSettings& settings, api::CloudApi& api, realtime::Hub& hub,
           const std::function<void(std::uint16_t)>& on_listening) {
  // Declared before the context: handlers still pending when it is destroyed release their slots in it.
  ServerState state{settings, api, hub};
  net::io_context context(1);
  const auto listener =
      std::make_shared<Listener>(context, state, tcp::endpoint(net::ip::make_address(settings.address), settings.port));
  // Sockets that never join (or stopped having) a signed-in channel are closed by the hub's sweep.
  net::steady_timer sweeper(context);
  // Each timer completion sweeps and arms the next wait; the captures by reference stay valid
  // because context.run() returns before this frame ends.
  std::function<void()> sweep = [&] {
    sweeper.expires_after(std::chrono::seconds(1));
    sweeper.async_wait([&](beast::error_code error) {
      // An error means the wait was cancelled, which ends the chain of sweeps.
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
  // The acceptor is already listening here, so a client told the port can connect even before
  // run() starts.
  on_listening(listener->port());
  context.run();
}

}  // namespace zentimo::cloud::http
