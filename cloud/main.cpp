// zentimo-cloud: the local cloud backend.
//   zentimo-cloud serve [options]          serve REST, auth, realtime and optionally the pages
//   zentimo-cloud users add|list|remove|unlock    manage the accounts that may sign in
//   zentimo-cloud schema                   print the tables served, as JSON
#include "cloud/api/cloud_api.hpp"
#include "cloud/auth/crypto.hpp"
#include "cloud/db/checkpointer.hpp"
#include "cloud/db/schema.hpp"
#include "cloud/http/server.hpp"
#include "cloud/log.hpp"
#include "cloud/mail/mailbox.hpp"
#include "cloud/mail/smtp.hpp"
#include "cloud/rest/schema_json.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

namespace cloud = zentimo::cloud;
namespace fs = std::filesystem;

namespace {

// The defaults shown are the settings' own.
std::string usage() {
  const cloud::http::ServerSettings server;
  const cloud::api::ApiSettings api;
  const cloud::auth::AuthSettings auth;
  const cloud::realtime::HubLimits hub;
  return fmt::format(R"(usage:
  zentimo-cloud serve [options]
  zentimo-cloud users add|remove|unlock EMAIL [--data DIR]
  zentimo-cloud users list [--data DIR]
  zentimo-cloud schema             the tables served, with their columns, as JSON
  zentimo-cloud --help

serve options [default]:
  --data DIR                       data directory, also for users [$XDG_DATA_HOME/zentimo-cloud]
  --address ADDR                   listen address [{}]
  --port N                         listen port, 0 picks a free one [{}]
  --pages DIR                      also serve the built pages at /
  --publishable-key KEY            the public client key the pages are built with [{}]
  --token-lifetime SECONDS         access token lifetime [{}]
  --code-lifetime SECONDS          sign-in code lifetime [{}]
  --code-resend-interval SECONDS   least time between two code requests of one user [{}]
  --site-url URL                   where PKCE sign-in links lead [http://localhost:PORT/auth/callback/]
  --redirect-origin ORIGIN         a further origin sign-in links may lead to (repeatable)
  --smtp-url URL --smtp-from ADDRESS [--smtp-user USER]
                                   also e-mail codes; the password comes from ZENTIMO_SMTP_PASSWORD

limits [default], and what a client gets at one:
  --body-limit BYTES               request body or realtime message [{}]: 413, WebSocket close 1009
  (fixed)                          request header 16 KiB: 431; a line of a chunked body (chunk header with
                                   extensions, trailer) that does not end within the 20 KiB read buffer:
                                   400; a Transfer-Encoding whose last coding is not chunked: 400; each
                                   answered, then the connection closes
  (fixed)                          realtime topic over 256 bytes or ref over 32: close 1008; a filter over
                                   256 bytes or on a JSON column: join reply "error"; 64 KiB kept per
                                   socket for its channels: join reply "error"
  --max-rows N                     rows in one REST read, 0 for no cap [{}]: the first N rows, 200, and
                                   Content-Range tells how many there are under Prefer: count=exact
  --json-depth N                   nesting of a JSON document [{}]: 400 (auth bad_json, REST PGRST102),
                                   WebSocket close 1009
  --max-connections N              open connections [{}]: new ones are closed unanswered
  --connections-per-address N      open connections per client address [{}]: new ones are closed unanswered.
                                   Every loopback address (127.0.0.0/8, ::1) counts as one client
  --loopback-addresses-apart       count each loopback address as its own client (load tests)
  --trusted-proxy ADDR             a reverse proxy (TLS) whose requests name the client in X-Forwarded-For
                                   (the last entry); its connections are not limited per address
  --realtime-channels N            channels per realtime socket [{}]: join reply "error"
  --realtime-bindings N            change bindings per realtime socket [{}]: join reply "error"
  --realtime-refused-joins N       refused joins per realtime socket [{}]: the next one closes it (1008)
  --realtime-join-deadline SECONDS a realtime socket without a signed-in channel this long is closed (1008) [{}]
  --realtime-queue-bytes BYTES     bytes waiting to be sent to a realtime socket [{}]: the socket is dropped
  --realtime-queue-total-bytes BYTES
                                   the same over all realtime sockets [{}]: the sockets holding the most
                                   are dropped
  --realtime-sockets-per-session N realtime sockets with a channel of one signed-in session [{}]: join reply
                                   "error" (a token change to it: the channel is closed)
  --pending-write-bytes BYTES      HTTP answers waiting to be sent, over all connections [{}]: the connections
                                   holding the most are closed without the rest of their answer
  --code-failures N                wrong codes per account within --code-failure-window [{}]: verification
                                   is locked for --code-lock, answered like a wrong code (403 otp_expired)
  --code-failure-window SECONDS    [{}]
  --code-lock SECONDS              [{}]; `users unlock EMAIL` lifts a lock
  --auth-requests-per-address N    code requests and verifications per address within --auth-window [{}]:
                                   429 over_request_rate_limit with Retry-After
  --auth-window SECONDS            [{}]
)",
                     server.address, server.port, api.publishable_key, auth.access_token_seconds, auth.code_seconds,
                     auth.code_resend_seconds, server.body_limit, api.max_rows, api.json_depth, server.max_connections,
                     server.connections_per_address, hub.channels, hub.bindings, hub.refused_joins,
                     hub.join_deadline_seconds, server.realtime_queue_bytes, server.realtime_queue_total_bytes,
                     hub.sockets_per_session, server.pending_write_bytes, auth.code_failures,
                     auth.code_failure_window_seconds, auth.code_lock_seconds, api.auth_requests_per_address,
                     api.auth_window_seconds);
}

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Positional words and --name value options; an option may repeat.
struct Arguments {
  std::vector<std::string> words;
  std::multimap<std::string, std::string> options;
  bool help = false;
  std::vector<std::string> flags;

  bool flag(std::string_view name) const { return std::ranges::find(flags, name) != flags.end(); }

  // The last value given wins.
  std::optional<std::string> option(const std::string& name) const {
    const auto [begin, end] = options.equal_range(name);
    return begin == end ? std::nullopt : std::optional(std::prev(end)->second);
  }
  template <class Number>
  Number number(const std::string& name, Number fallback) const {
    const auto text = option(name);
    if (!text) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || value < 0 || !std::in_range<Number>(value))
      throw UsageError("--" + name + " needs a whole number");
    return static_cast<Number>(value);
  }
};

Arguments parse_arguments(int argc, char** argv) {
  static const std::vector<std::string> known = {
      "data", "address", "port", "pages", "publishable-key", "token-lifetime", "code-lifetime",
      "code-resend-interval", "site-url", "redirect-origin", "body-limit", "smtp-url", "smtp-user", "smtp-from",
      "json-depth", "max-connections", "connections-per-address", "realtime-channels", "realtime-bindings",
      "realtime-refused-joins", "realtime-join-deadline", "realtime-queue-bytes", "code-failures",
      "code-failure-window", "code-lock", "auth-requests-per-address", "auth-window", "max-rows", "trusted-proxy", "realtime-queue-total-bytes", "realtime-sockets-per-session",
      "pending-write-bytes"};
  static const std::vector<std::string> known_flags = {"loopback-addresses-apart"};
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      arguments.help = true;
      continue;
    }
    if (!word.starts_with("--")) {
      arguments.words.push_back(word);
      continue;
    }
    const std::string name = word.substr(2);
    if (std::ranges::find(known_flags, name) != known_flags.end()) {
      arguments.flags.push_back(name);
      continue;
    }
    if (std::ranges::find(known, name) == known.end()) throw UsageError("unknown option " + word);
    if (i + 1 >= argc) throw UsageError(word + " needs a value");
    arguments.options.emplace(name, argv[++i]);
  }
  return arguments;
}

fs::path data_directory(const Arguments& arguments) {
  if (auto data = arguments.option("data")) return *data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zentimo-cloud";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".local" / "share" / "zentimo-cloud";
}

void prepare_data_directory(const fs::path& data) {
  if (!fs::exists(data)) {
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
  }
}

// The JWT signing secret: made on first start, readable only by its owner, never built in.
std::string load_or_create_secret(const fs::path& data) {
  const fs::path file = data / "jwt-secret";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string secret = cloud::crypto::random_token(48);
    const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    ::fsync(fd);
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + file.string());
    cloud::log_info("generated a new JWT secret in {}", file.string());
    return secret;
  }
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) throw std::runtime_error("cannot read " + file.string());
  if ((status.st_mode & 077) != 0)
    throw std::runtime_error(file.string() + " is readable by others: make it mode 0600 (chmod 600)");
  std::ifstream input(file);
  std::string secret;
  std::getline(input, secret);
  if (secret.size() < 32) throw std::runtime_error(file.string() + " holds no usable secret");
  return secret;
}

int users_command(const Arguments& arguments) {
  const fs::path data = data_directory(arguments);
  prepare_data_directory(data);
  cloud::db::Database db(data / "cloud.db");
  cloud::db::prepare_schema(db);
  cloud::auth::Users users(db, cloud::system_clock_ms);
  const std::string action = arguments.words.size() > 1 ? arguments.words[1] : "";

  if (action == "list" && arguments.words.size() == 2) {
    for (const auto& user : users.list())
      fmt::print("{}\t{}\t{}\n", user.email, user.id, cloud::iso_timestamp(user.created_at));
    return 0;
  }
  if (arguments.words.size() != 3 || (action != "add" && action != "remove" && action != "unlock"))
    throw UsageError("users needs add, list, remove or unlock");
  const std::string& email = arguments.words[2];
  if (!cloud::auth::normalize_email(email)) throw UsageError("not an e-mail address: " + email);
  if (action == "add") {
    if (const auto user = users.add(email)) {
      fmt::print("added {} ({})\n", user->email, user->id);
    } else {
      fmt::print("{} already exists\n", *cloud::auth::normalize_email(email));
    }
    return 0;
  }
  if (!(action == "remove" ? users.remove(email) : users.unlock(email))) {
    fmt::print(stderr, "no user {}\n", email);
    return 1;
  }
  fmt::print("{} {}\n", action == "remove" ? "removed" : "unlocked", email);
  return 0;
}

int serve_command(const Arguments& arguments) {
  if (arguments.words.size() != 1) throw UsageError("serve takes only options");
  const fs::path data = data_directory(arguments);
  prepare_data_directory(data);

  cloud::http::ServerSettings server;
  server.address = arguments.option("address").value_or(server.address);
  server.port = arguments.number("port", server.port);
  if (auto pages = arguments.option("pages")) server.pages = *pages;
  server.body_limit = arguments.number("body-limit", server.body_limit);
  server.max_connections = arguments.number("max-connections", server.max_connections);
  server.connections_per_address = arguments.number("connections-per-address", server.connections_per_address);
  server.realtime_queue_bytes = arguments.number("realtime-queue-bytes", server.realtime_queue_bytes);
  server.realtime_queue_total_bytes = arguments.number("realtime-queue-total-bytes", server.realtime_queue_total_bytes);
  server.pending_write_bytes = arguments.number("pending-write-bytes", server.pending_write_bytes);
  server.addressing.loopback_apart = arguments.flag("loopback-addresses-apart");
  server.addressing.trusted_proxy = arguments.option("trusted-proxy");

  cloud::auth::AuthSettings auth_settings;
  auth_settings.access_token_seconds = arguments.number("token-lifetime", auth_settings.access_token_seconds);
  auth_settings.code_seconds = arguments.number("code-lifetime", auth_settings.code_seconds);
  auth_settings.code_resend_seconds = arguments.number("code-resend-interval", auth_settings.code_resend_seconds);
  auth_settings.code_failures = arguments.number("code-failures", auth_settings.code_failures);
  auth_settings.code_failure_window_seconds = arguments.number("code-failure-window", auth_settings.code_failure_window_seconds);
  auth_settings.code_lock_seconds = arguments.number("code-lock", auth_settings.code_lock_seconds);
  if (auth_settings.access_token_seconds < 1 || auth_settings.code_seconds < 1)
    throw UsageError("lifetimes must be at least one second");

  cloud::api::ApiSettings api_settings;
  api_settings.publishable_key = arguments.option("publishable-key").value_or(api_settings.publishable_key);
  const auto site_url = arguments.option("site-url");
  if (site_url) api_settings.site_url = *site_url;
  for (auto [begin, end] = arguments.options.equal_range("redirect-origin"); begin != end; ++begin)
    api_settings.redirect_origins.push_back(begin->second);
  api_settings.json_depth = arguments.number("json-depth", api_settings.json_depth);
  api_settings.max_rows = arguments.number("max-rows", api_settings.max_rows);
  api_settings.auth_requests_per_address = arguments.number("auth-requests-per-address", api_settings.auth_requests_per_address);
  api_settings.auth_window_seconds = arguments.number("auth-window", api_settings.auth_window_seconds);
  if (api_settings.json_depth < 1) throw UsageError("--json-depth must be at least 1");

  cloud::realtime::HubLimits hub_limits;
  hub_limits.json_depth = api_settings.json_depth;
  hub_limits.channels = arguments.number("realtime-channels", hub_limits.channels);
  hub_limits.bindings = arguments.number("realtime-bindings", hub_limits.bindings);
  hub_limits.refused_joins = arguments.number("realtime-refused-joins", hub_limits.refused_joins);
  hub_limits.join_deadline_seconds = arguments.number("realtime-join-deadline", hub_limits.join_deadline_seconds);
  hub_limits.sockets_per_session = arguments.number("realtime-sockets-per-session", hub_limits.sockets_per_session);

  std::optional<cloud::mail::SmtpSender> smtp;
  if (auto url = arguments.option("smtp-url")) {
    const auto from = arguments.option("smtp-from");
    if (!from) throw UsageError("--smtp-url needs --smtp-from");
    const char* password = std::getenv("ZENTIMO_SMTP_PASSWORD");
    smtp.emplace(cloud::mail::SmtpSettings{*url, arguments.option("smtp-user").value_or(""), password ? password : "", *from});
  }

  cloud::db::Database db(data / "cloud.db");
  cloud::db::prepare_schema(db);
  db.exec("PRAGMA wal_autocheckpoint=0");
  const cloud::db::Checkpointer checkpointer(data / "cloud.db");
  const std::string secret = load_or_create_secret(data);
  std::optional<cloud::api::CloudApi> api;
  cloud::realtime::Hub hub([&api](const std::optional<std::string>& token) { return api->check_token(token); },
                           cloud::system_clock_ms, hub_limits);
  cloud::auth::Users users(db, cloud::system_clock_ms);
  cloud::auth::AuthService auth(db, users, secret, auth_settings, cloud::system_clock_ms,
                                [&hub](const std::string& session_id) { hub.end_session(session_id); });
  cloud::rest::RowStore rows(db, cloud::system_clock_ms);
  cloud::mail::Mailbox mailbox(data / "mailbox");

  api.emplace(
      users, auth, rows,
      [&](const cloud::mail::Message& message) {
        mailbox.deliver(message, cloud::system_clock_ms());
        if (smtp) smtp->send(message);
      },
      [&hub](const cloud::rest::Change& change) { hub.publish(change); }, api_settings, cloud::system_clock_ms);

  cloud::http::serve(server, *api, hub, [&](std::uint16_t port) {
    if (!site_url) api->set_site_url(fmt::format("http://localhost:{}/auth/callback/", port));
    cloud::log_info("data in {}", fs::absolute(data).string());
    if (server.pages) cloud::log_info("serving pages from {}", fs::absolute(*server.pages).string());
    cloud::log_info("listening on http://{}:{}", server.address, port);
  });
  cloud::log_info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The database, the secret and the mailbox are for this user's eyes only.
  ::umask(077);
  try {
    const Arguments arguments = parse_arguments(argc, argv);
    if (arguments.help) {
      fmt::print("{}", usage());
      return 0;
    }
    const std::string command = arguments.words.empty() ? "" : arguments.words[0];
    if (command == "serve") return serve_command(arguments);
    if (command == "users") return users_command(arguments);
    if (command == "schema") {
      if (arguments.words.size() != 1 || !arguments.options.empty()) throw UsageError("schema takes no arguments");
      fmt::print("{}\n", cloud::rest::schema_json().dump(2));
      return 0;
    }
    throw UsageError(command.empty() ? "a command is needed" : "unknown command " + command);
  } catch (const UsageError& error) {
    fmt::print(stderr, "zentimo-cloud: {}\n{}", error.what(), usage());
    return 2;
  } catch (const std::exception& error) {
    cloud::log_error("{}", error.what());
    return 1;
  }
}
