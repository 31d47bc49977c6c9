#pragma once
// One HTTP/1.1 connection with keep-alive: requests read within the reader's limits and the I/O
// timeout, answered by the routes or the built pages, answers counted against the server-wide
// write budget; a realtime upgrade hands the socket to a WebSocket session.
#include "cloud/http/server_state.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace zentimo::cloud::http {

// Serves the accepted connection of the client (its limits key) until it closes.
void start_http_session(ServerState& state, boost::asio::ip::tcp::socket socket, std::string address);

}  // namespace zentimo::cloud::http
