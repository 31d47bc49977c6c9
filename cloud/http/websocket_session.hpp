#pragma once
// A realtime WebSocket: frames go to the hub and back, each socket's queue is bounded and counted
// against the server-wide realtime budget, so a client that stops reading is dropped and stalls
// nobody else.
#include "cloud/http/request_reader.hpp"
#include "cloud/http/server_state.hpp"
#include "cloud/realtime/phoenix.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace zentimo::cloud::http {

// Takes over an HTTP connection whose upgrade request was accepted; lives as long as the socket.
void start_websocket_session(ServerState& state, boost::asio::ip::tcp::socket socket, Request request,
                             realtime::Framing framing, std::string address);

}  // namespace zentimo::cloud::http
