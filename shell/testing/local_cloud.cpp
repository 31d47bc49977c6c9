#include "shell/testing/local_cloud.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/wait.hpp"

namespace zentimo::shell::testing {

namespace {

using nlohmann::json;
constexpr const char* kPublishableKey = "zentimo-local-publishable-key";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Response {
  long status = 0;
  std::string body;
};

// One request to the cloud; `token` is the bearer (the publishable key when nobody is signed in).
Result<Response> request(const std::string& method, const std::string& path, const std::string& token,
                         const std::string& body = "", const std::vector<std::string>& headers = {}) {
  CURL* curl = curl_easy_init();
  if (!curl) return fail("no curl handle");
  Response response;
  const std::string url = std::string(kCloudUrl) + path;
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  list = curl_slist_append(list, (std::string("apikey: ") + kPublishableKey).c_str());
  list = curl_slist_append(list, ("Authorization: Bearer " + token).c_str());
  list = curl_slist_append(list, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (method != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return fail(method + " " + path + ": " + curl_easy_strerror(code));
  if (response.status / 100 != 2)
    return fail(method + " " + path + ": " + std::to_string(response.status) + " " + response.body);
  return response;
}

}  // namespace

LocalCloud::LocalCloud(std::string email, int token_lifetime_s)
    : email_(std::move(email)), token_lifetime_s_(token_lifetime_s) {
  char name[] = "/tmp/zentimo-cloud-XXXXXX";
  root_ = mkdtemp(name);
  const auto added = root_ / "users-add.log";
  auto adding = platform::ChildProcess::start(
      {ZENTIMO_CLOUD_PROGRAM, "users", "add", email_, "--data", (root_ / "data").string()}, {.output = added});
  if (adding && adding->wait() == 0) {
    // "added EMAIL (ID)"
    const std::string line = read_file(added);
    const auto open = line.rfind('('), close = line.rfind(')');
    if (open != std::string::npos && close > open) user_id_ = line.substr(open + 1, close - open - 1);
  }
  if (!user_id_.empty()) (void)start();
}

LocalCloud::~LocalCloud() {
  (void)stop();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

Result<> LocalCloud::start() {
  // Another checkout's tests or benchmarks on this machine may hold the port for a while.
  Result<> started = {};
  platform::wait_until(
      [&] {
        started = start_once();
        return started || started.error().find("Address already in use") == std::string::npos;
      },
      std::chrono::seconds(180), [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
  return started;
}

Result<> LocalCloud::start_once() {
  if (running()) return {};
  // Codes may be asked for in quick succession (the API sign-in, then the page's).
  const auto logged_before = this->log().size();
  std::vector<std::string> command{ZENTIMO_CLOUD_PROGRAM, "serve", "--data", (root_ / "data").string(),
                                   "--port", std::to_string(kCloudPort), "--code-resend-interval", "0"};
  if (token_lifetime_s_ > 0) command.insert(command.end(), {"--token-lifetime", std::to_string(token_lifetime_s_)});
  auto cloud = platform::ChildProcess::start(command, {.output = root_ / "cloud.log"});
  if (!cloud) return fail(cloud.error());
  const auto this_run = [&] { return this->log().substr(logged_before); };
  if (!platform::wait_until([&] { return this_run().find("listening on") != std::string::npos || !cloud->running(); },
                            std::chrono::seconds(15)))
    return fail("zentimo-cloud did not listen: " + this_run());
  if (!cloud->running()) return fail("zentimo-cloud ended: " + this_run());
  cloud_ = std::move(*cloud);
  return {};
}

Result<> LocalCloud::stop() {
  if (!running()) return {};
  cloud_->signal(SIGTERM);
  const int status = cloud_->wait();
  cloud_.reset();
  access_token_.clear();  // the next use signs in afresh
  if (status != 0)
    return fail("zentimo-cloud did not stop cleanly (status " + std::to_string(status) + "): " + log());
  return {};
}

std::string LocalCloud::log() const { return read_file(root_ / "cloud.log"); }

std::string iso_timestamp(std::int64_t ms) {
  const std::time_t seconds = ms / 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return std::string(text) + "." + std::to_string(1000 + ms % 1000).substr(1) + "Z";
}

std::int64_t timestamp_ms(const std::string& text) {
  std::tm utc{};
  int fraction_start = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                  &utc.tm_min, &utc.tm_sec, &fraction_start) != 6)
    return -1;
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  std::int64_t ms = static_cast<std::int64_t>(timegm(&utc)) * 1000;
  // Up to milliseconds of the fraction; the zone is UTC ("Z" or "+00:00") in everything the cloud sends.
  std::string_view rest = std::string_view(text).substr(static_cast<std::size_t>(fraction_start));
  if (rest.starts_with('.')) {
    std::string digits;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') break;
      digits += c;
    }
    digits = (digits + "000").substr(0, 3);
    ms += std::stoi(digits);
  }
  return ms;
}

std::vector<std::string> mailed_codes(const Account& account) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(account.mailbox, error))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());  // names sort by delivery time
  std::vector<std::string> codes;
  for (const auto& file : files) {
    const auto message = json::parse(read_file(file), nullptr, false);
    if (!message.is_discarded() && message.value("to", "") == account.email) codes.push_back(message.value("code", ""));
  }
  return codes;
}

Result<> LocalCloud::sign_in_over_api() {
  const auto before = mailed_codes(account()).size();
  if (auto sent = request("POST", "/auth/v1/otp", kPublishableKey,
                          json{{"email", email_}, {"create_user", false}}.dump());
      !sent)
    return fail(sent.error());
  const auto delivered = mailed_codes(account());
  if (delivered.size() <= before) return fail("no sign-in code arrived");
  auto verified = request("POST", "/auth/v1/verify", kPublishableKey,
                          json{{"email", email_}, {"token", delivered.back()}, {"type", "email"}}.dump());
  if (!verified) return fail(verified.error());
  access_token_ = json::parse(verified->body).value("access_token", "");
  if (access_token_.empty()) return fail("no access token: " + verified->body);
  token_issued_ = std::chrono::steady_clock::now();
  return {};
}

Result<> LocalCloud::signed_in() {
  // With short-lived tokens, a fresh one well before the old one expires.
  const bool aging = token_lifetime_s_ > 0 &&
                     std::chrono::steady_clock::now() - token_issued_ > std::chrono::seconds(token_lifetime_s_) / 2;
  if (access_token_.empty() || aging) return sign_in_over_api();
  return {};
}

Result<json> LocalCloud::get(std::string_view path_and_query) {
  if (auto in = signed_in(); !in) return fail(in.error());
  auto answer = request("GET", "/rest/v1/" + std::string(path_and_query), access_token_, "", {"Accept-Profile: public"});
  if (!answer) return fail(answer.error());
  auto parsed = json::parse(answer->body, nullptr, false);
  if (parsed.is_discarded()) return fail("not JSON: " + answer->body);
  return parsed;
}

Result<> LocalCloud::upsert(std::string_view table, const json& row) {
  if (auto in = signed_in(); !in) return fail(in.error());
  auto answer = request("POST", "/rest/v1/" + std::string(table) + "?on_conflict=id", access_token_, row.dump(),
                        {"Content-Profile: public", "Prefer: resolution=merge-duplicates"});
  if (!answer) return fail(answer.error());
  return {};
}

Result<> LocalCloud::add_customer(std::string_view id, std::string_view name) {
  const auto now = iso_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  return upsert("customers", {{"id", id},
                              {"owner_user_id", user_id_},
                              {"name", name},
                              {"hourly_rate", 90},
                              {"currency", "EUR"},
                              {"is_active", true},
                              {"is_pinned", true},
                              {"deleted_at", nullptr},
                              {"created_at", now},
                              {"updated_at", now}});
}

Result<json> LocalCloud::timer_state() {
  auto rows = get("active_timer_states?select=state&owner_user_id=eq." + user_id_);
  if (!rows) return rows;
  if (!rows->is_array() || rows->empty()) return json(nullptr);
  return (*rows)[0]["state"];
}

}  // namespace zentimo::shell::testing
