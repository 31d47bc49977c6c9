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
#include <functional>
#include <utility>

namespace cloud = zentimo::cloud;
namespace fs = std::filesystem;

namespace {

// Thrown for a bad command line. main answers it with the reason and the usage text and exit
// status 2, while any other exception is logged and gives 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Everything the command line sets; the defaults are the settings' own.
struct Options {
  // When unset, data_directory works the directory out from XDG_DATA_HOME or HOME.
  std::optional<fs::path> data;
  cloud::http::ServerSettings server;
  cloud::api::ApiSettings api;
  std::optional<std::string> site_url;  // else the served port's callback page
  cloud::auth::AuthSettings auth;
  cloud::realtime::HubLimits hub;
  // E-mail needs both smtp_url and smtp_from. serve_command refuses a URL without a sender, while
  // a sender without a URL is ignored.
  std::optional<std::string> smtp_url;
  std::optional<std::string> smtp_from;
  // Empty means no login: deliver then sends no credentials and uses TLS only when the server
  // offers it.
  std::string smtp_user;
};

// Accepts only a non-negative decimal that fits Number, otherwise it throws a UsageError naming
// the option: "12" gives 12, while "12x", "-1", or 70000 for a 16-bit field are refused.
template <class Number>
Number whole_number(std::string_view name, const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The empty check is needed because strtoll on an empty string leaves end at its start, which is
  // the terminator and would pass the next test.
  if (text.empty() || *end != '\0' || value < 0 || !std::in_range<Number>(value))
    throw UsageError(fmt::format("--{} needs a whole number", name));
  return static_cast<Number>(value);
}

// One line of the option table: parsed from the command line and printed by --help.
struct Option {
  std::string_view name;   // after "--"; empty for a fixed limit, which is only described
  std::string_view value;  // what follows the name; empty for a flag
  std::string_view what;
  // Receives the value text, or an empty string for a flag.
  std::function<void(Options&, const std::string&)> set;
  // Left empty for options that have no default to print, and option_lines then prints none.
  std::function<std::string(const Options&)> shown_default{};
  std::string_view at_limit{};  // what a client gets at the limit
};

// Builds a numeric option from a pointer to a settings member of Options and a pointer to a field
// in it, so parsing and the shown default both go through options.*part.*field. For example,
// &Options::server with &ServerSettings::port reads and writes options.server.port.
template <class Part, class Number>
Option number(std::string_view name, std::string_view value, std::string_view what, Part Options::*part,
              Number Part::*field, std::string_view at_limit = {}) {
  return {name, value, what, [=](Options& options, const std::string& text) { options.*part.*field = whole_number<Number>(name, text); },
          [=](const Options& options) { return std::to_string(options.*part.*field); }, at_limit};
}

// A described limit with no name, no setter and no default: find_option skips it, and option_lines
// prints it as (fixed).
Option fixed(std::string_view what) { return {{}, {}, what, {}}; }

// A function-local static, so the table is built once on first use and shared by parsing and help.
const std::vector<Option>& serve_options() {
  static const std::vector<Option> table = {
      {"data", "DIR", "data directory, also for users",
       [](Options& o, const std::string& v) { o.data = v; }, [](const Options&) { return std::string("$XDG_DATA_HOME/zentimo-cloud"); }},
      {"address", "ADDR", "listen address", [](Options& o, const std::string& v) { o.server.address = v; },
       [](const Options& o) { return o.server.address; }},
      number("port", "N", "listen port, 0 picks a free one", &Options::server, &cloud::http::ServerSettings::port),
      {"pages", "DIR", "also serve the built pages at /", [](Options& o, const std::string& v) { o.server.pages = v; }},
      {"publishable-key", "KEY", "the public client key the pages are built with",
       [](Options& o, const std::string& v) { o.api.publishable_key = v; }, [](const Options& o) { return o.api.publishable_key; }},
      number("token-lifetime", "SECONDS", "access token lifetime", &Options::auth, &cloud::auth::AuthSettings::access_token_seconds),
      number("code-lifetime", "SECONDS", "sign-in code lifetime", &Options::auth, &cloud::auth::AuthSettings::code_seconds),
      number("code-resend-interval", "SECONDS", "least time between two code requests of one user", &Options::auth,
             &cloud::auth::AuthSettings::code_resend_seconds),
      {"site-url", "URL", "where PKCE sign-in links lead", [](Options& o, const std::string& v) { o.site_url = v; },
       [](const Options&) { return std::string("http://localhost:PORT/auth/callback/"); }},
      {"redirect-origin", "ORIGIN", "a further origin sign-in links may lead to (repeatable)",
       [](Options& o, const std::string& v) { o.api.redirect_origins.push_back(v); }},
      {"smtp-url", "URL", "also e-mail codes (needs --smtp-from); the password comes from ZENTIMO_SMTP_PASSWORD",
       [](Options& o, const std::string& v) { o.smtp_url = v; }},
      {"smtp-from", "ADDRESS", "the sender of those e-mails", [](Options& o, const std::string& v) { o.smtp_from = v; }},
      {"smtp-user", "USER", "the SMTP login", [](Options& o, const std::string& v) { o.smtp_user = v; }},
  };
  return table;
}

// Parsed exactly like serve_options. It is kept apart so that usage lists the limits under their
// own heading, with what a client gets at each.
const std::vector<Option>& limit_options() {
  using Server = cloud::http::ServerSettings;
  using Api = cloud::api::ApiSettings;
  using Auth = cloud::auth::AuthSettings;
  using Hub = cloud::realtime::HubLimits;
  static const std::vector<Option> table = {
      number("body-limit", "BYTES", "request body", &Options::server, &Server::body_limit,
             "413"),
      fixed("request header 16 KiB: 431; an /auth/v1 body over 16 KiB: 413; a line of a chunked body (chunk header "
            "with extensions, trailer) that does not end within the 20 KiB read buffer: 400; a Transfer-Encoding whose "
            "last coding is not chunked: 400; each answered, then the connection closes"),
      fixed("realtime topic over 256 bytes or ref over 32: close 1008; a filter over 256 bytes or on a JSON column: "
            "join reply \"error\"; 64 KiB kept per socket for its channels: join reply \"error\""),
      number("max-rows", "N", "rows in one REST read, 0 for no cap", &Options::api, &Api::max_rows,
             "the first N rows, 200, and Content-Range tells how many there are under Prefer: count=exact"),
      number("json-depth", "N", "nesting of a JSON document", &Options::api, &Api::json_depth,
             "400 (auth bad_json, REST PGRST102), WebSocket close 1009"),
      number("max-connections", "N", "open connections", &Options::server, &Server::max_connections,
             "new ones are closed unanswered"),
      number("connections-per-address", "N", "open connections per client address", &Options::server,
             &Server::connections_per_address,
             "new ones are closed unanswered. Every loopback address (127.0.0.0/8, ::1) counts as one client"),
      {"loopback-addresses-apart", {}, "count each loopback address as its own client (load tests)",
       [](Options& o, const std::string&) { o.server.addressing.loopback_apart = true; }},
      {"trusted-proxy", "ADDR",
       "a reverse proxy (TLS) whose requests name the client in X-Forwarded-For (the last entry); its connections "
       "are not limited per address",
       [](Options& o, const std::string& v) { o.server.addressing.trusted_proxy = v; }},
      number("realtime-channels", "N", "channels per realtime socket", &Options::hub, &Hub::channels,
             "join reply \"error\""),
      number("realtime-bindings", "N", "change bindings per realtime socket", &Options::hub, &Hub::bindings,
             "join reply \"error\""),
      number("realtime-refused-joins", "N", "refused joins per realtime socket", &Options::hub, &Hub::refused_joins,
             "the next one closes it (1008)"),
      number("realtime-join-deadline", "SECONDS", "a realtime socket without a signed-in channel this long is closed (1008)",
             &Options::hub, &Hub::join_deadline_seconds),
      number("realtime-message-bytes", "BYTES", "one realtime message (the pages send a few KiB)", &Options::server,
             &Server::realtime_message_bytes, "WebSocket close 1009"),
      number("realtime-queue-bytes", "BYTES", "bytes waiting to be sent to a realtime socket", &Options::server,
             &Server::realtime_queue_bytes, "the socket is dropped"),
      number("realtime-queue-total-bytes", "BYTES", "the same over all realtime sockets", &Options::server,
             &Server::realtime_queue_total_bytes, "the sockets holding the most are dropped"),
      number("realtime-sockets-per-session", "N", "realtime sockets with a channel of one signed-in session",
             &Options::hub, &Hub::sockets_per_session,
             "join reply \"error\" (a token change to it: the channel is closed)"),
      number("pending-write-bytes", "BYTES", "HTTP answers waiting to be sent, over all connections", &Options::server,
             &Server::pending_write_bytes, "the connections holding the most are closed without the rest of their answer"),
      number("code-failures", "N", "wrong codes per account within --code-failure-window", &Options::auth,
             &Auth::code_failures, "verification is locked for --code-lock, answered like a wrong code (403 otp_expired)"),
      number("code-failure-window", "SECONDS", "the window of --code-failures", &Options::auth,
             &Auth::code_failure_window_seconds),
      number("code-lock", "SECONDS", "how long a lock lasts; `users unlock EMAIL` lifts it", &Options::auth,
             &Auth::code_lock_seconds),
      number("auth-requests-per-address", "N", "code requests and verifications per address within --auth-window",
             &Options::api, &Api::auth_requests_per_address, "429 over_request_rate_limit with Retry-After"),
      number("auth-window", "SECONDS", "the window of --auth-requests-per-address", &Options::api,
             &Api::auth_window_seconds),
  };
  return table;
}

// `text` wrapped to the width, every line after the first indented to the column.
std::string wrapped(std::string_view text, std::size_t column, std::size_t width) {
  std::string out;
  // line tracks the current output column. It starts at column because the caller has already
  // padded the left part up to it.
  std::size_t line = column;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // A word starts a new indented line only when it would pass the width and the line already
    // holds a word, so a word longer than the width still gets printed on a line of its own. With
    // column 35 and width 110, a line at 100 followed by a 12-letter word breaks, because 113 is
    // over 110.
    if (line > column && line + 1 + word.size() > width) {
      out += '\n' + std::string(column, ' ');
      line = column;
    } else if (line > column) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    // find gives npos for the last word, and substr then took all of it. The text is emptied here
    // so the loop ends.
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return out;
}

std::string option_lines(const std::vector<Option>& table) {
  // Descriptions start at column 35. A left part of 35 characters or more goes on its own line,
  // and its description goes on the next.
  constexpr std::size_t column = 35;
  // Defaults come from a default-constructed Options, so help shows the settings' own defaults and
  // not whatever was parsed.
  const Options defaults;
  std::string out;
  for (const auto& option : table) {
    std::string left = option.name.empty() ? "  (fixed)" : fmt::format("  --{}", option.name);
    if (!option.value.empty()) left += fmt::format(" {}", option.value);
    std::string text(option.what);
    if (option.shown_default) text += fmt::format(" [{}]", option.shown_default(defaults));
    if (!option.at_limit.empty()) text += fmt::format(": {}", option.at_limit);
    out += left.size() < column ? left + std::string(column - left.size(), ' ') : left + "\n" + std::string(column, ' ');
    out += wrapped(text, column, 110) + "\n";
  }
  return out;
}

std::string usage() {
  return fmt::format(R"(usage:
  zentimo-cloud serve [options]
  zentimo-cloud users add|remove|unlock EMAIL [--data DIR]
  zentimo-cloud users list [--data DIR]
  zentimo-cloud schema             the tables served, with their columns, as JSON
  zentimo-cloud --help

serve options [default]:
{}
limits [default], and what a client gets at one:
{})",
                     option_lines(serve_options()), option_lines(limit_options()));
}

// Positional words, and the options applied in order (a later one overrides an earlier one).
struct Arguments {
  // words[0] is the command, and any further words are its arguments.
  std::vector<std::string> words;
  Options options;
  // Counted so that schema can refuse any option at all.
  std::size_t options_given = 0;
  bool help = false;
};

// Searches the serve table first, then the limits. Skipping the nameless fixed entries means a
// bare "--" is reported as unknown instead of matching a line that has no setter.
const Option* find_option(std::string_view name) {
  for (const auto* table : {&serve_options(), &limit_options()})
    for (const auto& option : *table)
      if (!option.name.empty() && option.name == name) return &option;
  return nullptr;
}

Arguments parse_arguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Help may appear anywhere and is acted on only after parsing, so an unknown option or a
    // missing value still throws first.
    if (word == "--help" || word == "-h") {
      arguments.help = true;
      continue;
    }
    if (!word.starts_with("--")) {
      arguments.words.push_back(word);
      continue;
    }
    const Option* option = find_option(std::string_view(word).substr(2));
    if (!option) throw UsageError("unknown option " + word);
    ++arguments.options_given;
    // Flags take no value, and their setter is given an empty string.
    if (option->value.empty()) {
      option->set(arguments.options, {});
      continue;
    }
    if (i + 1 >= argc) throw UsageError(word + " needs a value");
    // The next argument is always taken as the value, even when it starts with "--": "--data
    // --port" sets data to "--port".
    option->set(arguments.options, argv[++i]);
  }
  return arguments;
}

// The order is --data, then $XDG_DATA_HOME/zentimo-cloud when that is set and not empty, then
// $HOME/.local/share/zentimo-cloud, and the current directory instead of HOME when HOME is unset.
fs::path data_directory(const Arguments& arguments) {
  if (arguments.options.data) return *arguments.options.data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zentimo-cloud";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".local" / "share" / "zentimo-cloud";
}

// Permissions are only narrowed for a directory created here, and an existing one keeps its mode.
void prepare_data_directory(const fs::path& data) {
  if (!fs::exists(data)) {
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
  }
}

// The JWT signing secret: made on first start, readable only by its owner, never built in.
std::string load_or_create_secret(const fs::path& data) {
  // O_EXCL makes creating the file and checking that it exists one step: open succeeds only when
  // no file is there, and otherwise the existing secret is read below.
  const fs::path file = data / "jwt-secret";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // The secret is written without a newline, so getline below reads it back whole.
    const std::string secret = cloud::crypto::random_token(48);
    const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    ::fsync(fd);
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + file.string());
    cloud::log_info("generated a new JWT secret in {}", file.string());
    return secret;
  }
  // Reached when open failed, usually because the file already exists; a failing stat here stops
  // startup.
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) throw std::runtime_error("cannot read " + file.string());
  // Any group or other permission bit refuses startup: mode 0640 fails, while 0600 and 0400 pass.
  if ((status.st_mode & 077) != 0)
    throw std::runtime_error(file.string() + " is readable by others: make it mode 0600 (chmod 600)");
  std::ifstream input(file);
  std::string secret;
  std::getline(input, secret);
  // Only the first line is used. A secret under 32 characters, including an empty file, is
  // refused.
  if (secret.size() < 32) throw std::runtime_error(file.string() + " holds no usable secret");
  return secret;
}

// Prepares the directory and the schema first, so the commands also work on a fresh data
// directory.
int users_command(const Arguments& arguments) {
  const fs::path data = data_directory(arguments);
  prepare_data_directory(data);
  cloud::db::Database db(data / "cloud.db");
  cloud::db::prepare_schema(db);
  cloud::auth::Users users(db, cloud::system_clock_ms);
  // words[0] is "users". A missing action becomes an empty string, which then fails the check
  // below.
  const std::string action = arguments.words.size() > 1 ? arguments.words[1] : "";

  // list takes no address, and any extra word falls through to the usage error.
  if (action == "list" && arguments.words.size() == 2) {
    for (const auto& user : users.list())
      fmt::print("{}\t{}\t{}\n", user.email, user.id, cloud::iso_timestamp(user.created_at));
    return 0;
  }
  if (arguments.words.size() != 3 || (action != "add" && action != "remove" && action != "unlock"))
    throw UsageError("users needs add, list, remove or unlock");
  const std::string& email = arguments.words[2];
  // The address is checked before any change. add reports an existing user by its normalised form,
  // while remove and unlock echo the address as it was given.
  if (!cloud::auth::normalize_email(email)) throw UsageError("not an e-mail address: " + email);
  if (action == "add") {
    if (const auto user = users.add(email)) {
      fmt::print("added {} ({})\n", user->email, user->id);
    } else {
      fmt::print("{} already exists\n", *cloud::auth::normalize_email(email));
    }
    return 0;
  }
  // remove and unlock share the not-found path: either of them returning false gives exit status
  // 1, not a usage error.
  if (!(action == "remove" ? users.remove(email) : users.unlock(email))) {
    fmt::print(stderr, "no user {}\n", email);
    return 1;
  }
  fmt::print("{} {}\n", action == "remove" ? "removed" : "unlocked", email);
  return 0;
}

// Checks the options, then builds the services over one database and blocks in serve until the
// server stops. api is built last, because its callbacks need the mailbox, the SMTP sender and the
// hub.
int serve_command(const Arguments& arguments) {
  if (arguments.words.size() != 1) throw UsageError("serve takes only options");
  const fs::path data = data_directory(arguments);
  prepare_data_directory(data);

  const Options& options = arguments.options;
  // Zero lifetimes are refused here, since whole_number already refused negative ones.
  if (options.auth.access_token_seconds < 1 || options.auth.code_seconds < 1)
    throw UsageError("lifetimes must be at least one second");
  if (options.api.json_depth < 1) throw UsageError("--json-depth must be at least 1");
  cloud::realtime::HubLimits hub_limits = options.hub;
  // The hub takes its depth from --json-depth, so REST, auth and WebSocket messages share one
  // nesting limit.
  hub_limits.json_depth = options.api.json_depth;

  std::optional<cloud::mail::SmtpSender> smtp;
  if (options.smtp_url) {
    if (!options.smtp_from) throw UsageError("--smtp-url needs --smtp-from");
    // The password is read only from the environment, and an unset variable means an empty
    // password.
    const char* password = std::getenv("ZENTIMO_SMTP_PASSWORD");
    smtp.emplace(cloud::mail::SmtpSettings{*options.smtp_url, options.smtp_user, password ? password : "", *options.smtp_from});
  }

  cloud::db::Database db(data / "cloud.db");
  cloud::db::prepare_schema(db);
  // Automatic checkpoints are turned off on this connection, and the Checkpointer below is given
  // the same file.
  db.exec("PRAGMA wal_autocheckpoint=0");
  const cloud::db::Checkpointer checkpointer(data / "cloud.db");
  const std::string secret = load_or_create_secret(data);
  // An optional, so the hub can be built first with a lambda that captures api by reference. That
  // lambda dereferences api, so the hub must not check a token before api.emplace below.
  std::optional<cloud::api::CloudApi> api;
  cloud::realtime::Hub hub([&api](const std::optional<std::string>& token) { return api->check_token(token); },
                           cloud::system_clock_ms, hub_limits);
  cloud::auth::Users users(db, cloud::system_clock_ms);
  // Ending a session in the auth service is passed on to hub.end_session with the same id.
  cloud::auth::AuthService auth(db, users, secret, options.auth, cloud::system_clock_ms,
                                [&hub](const std::string& session_id) { hub.end_session(session_id); });
  cloud::rest::RowStore rows(db, cloud::system_clock_ms);
  cloud::mail::Mailbox mailbox(data / "mailbox");

  api.emplace(
      users, auth, rows,
      [&](const cloud::mail::Message& message) {
        mailbox.deliver(message, cloud::system_clock_ms());
        if (smtp) smtp->send(message);
      },
      [&hub](const cloud::rest::Change& change) { hub.publish(change); }, options.api, cloud::system_clock_ms);

  const cloud::http::ServerSettings& server = options.server;
  // The callback receives the bound port, which matters with --port 0. The default site URL is
  // built from that port, so it can only be set here.
  cloud::http::serve(server, *api, hub, [&](std::uint16_t port) {
    api->set_site_url(options.site_url.value_or(fmt::format("http://localhost:{}/auth/callback/", port)));
    cloud::log_info("data in {}", fs::absolute(data).string());
    if (server.pages) cloud::log_info("serving pages from {}", fs::absolute(*server.pages).string());
    cloud::log_info("listening on http://{}:{}", server.address, port);
  });
  cloud::log_info("stopped");
  return 0;
}

}  // namespace

// umask 077 comes before anything is created, so every file and directory made by any command gets
// no group or other permission, not only those opened with an explicit mode.
int main(int argc, char** argv) {
  // The database, the secret and the mailbox are for this user's eyes only.
  ::umask(077);
  try {
    const Arguments arguments = parse_arguments(argc, argv);
    if (arguments.help) {
      fmt::print("{}", usage());
      return 0;
    }
    // The first positional word picks the command, and options may come before or after it.
    const std::string command = arguments.words.empty() ? "" : arguments.words[0];
    if (command == "serve") return serve_command(arguments);
    if (command == "users") return users_command(arguments);
    if (command == "schema") {
      // schema takes neither words nor options, not even --data.
      if (arguments.words.size() != 1 || arguments.options_given > 0) throw UsageError("schema takes no arguments");
      fmt::print("{}\n", cloud::rest::schema_json().dump(2));
      return 0;
    }
    throw UsageError(command.empty() ? "a command is needed" : "unknown command " + command);
  } catch (const UsageError& error) {
    // A usage error prints its reason followed by the whole usage text and exits with 2.
    fmt::print(stderr, "zentimo-cloud: {}\n{}", error.what(), usage());
    return 2;
  } catch (const std::exception& error) {
    cloud::log_error("{}", error.what());
    return 1;
  }
}
