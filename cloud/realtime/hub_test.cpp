#include "cloud/realtime/hub.hpp"

#include <gtest/gtest.h>

namespace zentimo::cloud::realtime {
namespace {

using nlohmann::json;

constexpr const char* ada = "11111111-1111-4111-8111-111111111111";
constexpr const char* eve = "22222222-2222-4222-8222-222222222222";

// Tokens in these tests are simply "token:<user>" or "other-token:<user>" (two sessions of the
// user), "soon-expired", or anything else (refused).
std::expected<std::optional<Viewer>, std::string> check(const std::optional<std::string>& token) {
  if (!token || *token == "publishable") return std::optional<Viewer>();
  // The session is the token itself.
  if (token->starts_with("token:")) return std::optional(Viewer{token->substr(6), *token, 2'000'000'000});
  if (token->starts_with("other-token:")) return std::optional(Viewer{token->substr(12), *token, 2'000'000'000});
  if (*token == "soon-expired") return std::optional(Viewer{ada, *token, 1'750'000'001});
  return std::unexpected("Invalid token");
}

class HubTest : public ::testing::Test {
 protected:
  struct Client {
    Hub::ConnectionId id;
    std::vector<json> received;
    std::vector<std::string> texts;  // as sent
    std::optional<CloseCode> closed;
  };

  Client& connect(Framing framing = Framing::v2) {
    auto client = std::make_unique<Client>();
    Client* raw = client.get();
    client->id = hub.connect(
        framing, [raw](std::string text) {
          raw->received.push_back(json::parse(text));
          raw->texts.push_back(std::move(text));
        },
        [raw](CloseCode code, std::string) { raw->closed = code; });
    clients.push_back(std::move(client));
    return *raw;
  }

  static json join_frame(const std::string& user, const std::optional<std::string>& token) {
    json bindings = json::array();
    for (const char* table : {"customers", "sessions", "active_timer_states"})
      bindings.push_back({{"event", "*"}, {"schema", "public"}, {"table", table}, {"filter", "owner_user_id=eq." + user}});
    json payload = {{"config", {{"broadcast", {{"ack", false}, {"self", false}}},
                                {"presence", {{"key", ""}, {"enabled", false}}},
                                {"postgres_changes", bindings},
                                {"private", false}}}};
    if (token) payload["access_token"] = *token;
    return json::array({"1", "1", "realtime:owner-sync:" + user, "phx_join", payload});
  }

  void send(Client& client, const json& frame) { hub.receive(client.id, frame.dump()); }

  static rest::Change change(const char* owner, const char* table = "customers") {
    return {rest::find_table(table), "INSERT", {{"id", "c1"}, {"owner_user_id", owner}, {"name", "Acme"}},
            "2025-03-01T09:30:00.000000+00:00"};
  }

  std::int64_t now = 1'750'000'000'000;
  HubLimits limits{.channels = 10,
                   .bindings = 12,
                   .refused_joins = 3,
                   .join_deadline_seconds = 30,
                   .json_depth = 64,
                   .text_bytes = 256,
                   .retained_bytes = 4096,
                   .sockets_per_session = 3};
  Hub hub{check, [this] { return now; }, limits};
  std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(HubTest, JoinEchoesTheBindingsWithNumericIds) {
  Client& client = connect();
  send(client, join_frame(ada, std::string("token:") + ada));
  const json& reply = client.received.at(0);
  EXPECT_EQ(reply[0], "1");
  EXPECT_EQ(reply[3], "phx_reply");
  EXPECT_EQ(reply[4]["status"], "ok");
  const json& answered = reply[4]["response"]["postgres_changes"];
  const json asked = join_frame(ada, std::nullopt)[4]["config"]["postgres_changes"];
  ASSERT_EQ(answered.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_TRUE(answered[i]["id"].is_number());
    json without_id = answered[i];
    without_id.erase("id");
    EXPECT_EQ(without_id, asked[i]);
  }
}

TEST_F(HubTest, ChangesReachOnlyTheOwnersMatchingChannels) {
  Client& first = connect();
  Client& second = connect(Framing::v1);
  Client& stranger = connect();
  Client& snooper = connect();
  send(first, join_frame(ada, std::string("token:") + ada));
  send(second, json{{"join_ref", "1"}, {"ref", "1"}, {"topic", "realtime:owner-sync:x"}, {"event", "phx_join"},
                    {"payload", join_frame(ada, std::string("token:") + ada)[4]}});
  send(stranger, join_frame(eve, std::string("token:") + eve));
  // Eve asks for Ada's rows by filter: the row rule still hides them.
  send(snooper, join_frame(ada, std::string("token:") + eve));
  const json customers_binding = first.received.at(0)[4]["response"]["postgres_changes"][0]["id"];
  for (auto* client : {&first, &second, &stranger, &snooper}) client->received.clear();

  hub.publish(change(ada));
  ASSERT_EQ(first.received.size(), 1u);
  const json& notice = first.received[0];
  EXPECT_EQ(notice[3], "postgres_changes");
  EXPECT_EQ(notice[4]["ids"], json::array({customers_binding}));
  EXPECT_EQ(notice[4]["data"]["type"], "INSERT");
  EXPECT_EQ(notice[4]["data"]["record"]["owner_user_id"], ada);
  ASSERT_EQ(second.received.size(), 1u);
  EXPECT_EQ(second.received[0]["event"], "postgres_changes");
  EXPECT_TRUE(stranger.received.empty());
  EXPECT_TRUE(snooper.received.empty());
}

// A change is serialised once and spliced into each channel's frame: the text must be what the
// whole frame serialised on its own gives, whatever the framing, the topic and the escapes.
TEST_F(HubTest, ChangeNoticesAreTheWholeFrameSerialised) {
  Client& plain = connect();
  Client& older = connect(Framing::v1);
  const std::string plain_topic = "realtime:owner-sync";
  const std::string older_topic = "realtime:\"Zürich\" \\ 時計 \U0001F600\t";
  send(plain, join_frame(ada, std::string("token:") + ada));
  json sessions_first = join_frame(ada, std::string("token:") + ada);
  sessions_first[2] = plain_topic;
  std::ranges::reverse(sessions_first[4]["config"]["postgres_changes"]);
  send(plain, sessions_first);
  send(older, json{{"join_ref", "4"}, {"ref", "9"}, {"topic", older_topic}, {"event", "phx_join"},
                   {"payload", join_frame(ada, std::string("token:") + ada)[4]}});
  for (auto* client : {&plain, &older}) client->texts.clear();

  json record = change(ada).record;
  record["name"] = "Caf\u00e9 \"A&B\" \\ \n\u0001 \U0001F600 </script>";
  record["hourly_rate"] = 92.5;
  hub.publish({rest::find_table("customers"), "INSERT", record, "2025-03-01T09:30:00.000000+00:00"});

  const auto expect_whole = [](Framing framing, const std::string& text, const std::string& topic, const json& ids) {
    const json sent = json::parse(text);
    const json& payload = framing == Framing::v2 ? sent[4] : sent["payload"];
    EXPECT_EQ(payload["ids"], ids);
    EXPECT_EQ(payload["data"]["record"]["name"], "Caf\u00e9 \"A&B\" \\ \n\u0001 \U0001F600 </script>");
    EXPECT_EQ(text, encode_frame(framing, {nullptr, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", payload["data"]}}}));
  };
  ASSERT_EQ(plain.texts.size(), 2u);
  ASSERT_EQ(older.texts.size(), 1u);
  // Channels reach the socket in topic order; the reversed bindings put customers last.
  expect_whole(Framing::v2, plain.texts[0], plain_topic, json::array({1002}));
  expect_whole(Framing::v2, plain.texts[1], std::string("realtime:owner-sync:") + ada, json::array({1000}));
  expect_whole(Framing::v1, older.texts[0], older_topic, json::array({1000}));
}

// Changes go to the sockets signed in as the row's owner now: after token changes, leaves and
// disconnects, a socket gets exactly the rows of the users it still watches as.
TEST_F(HubTest, ChangesFollowWhoEachSocketIsSignedInAs) {
  const auto topic = [](const char* user) { return std::string("realtime:owner-sync:") + user; };
  const auto join_as = [&](Client& client, const char* topic_user, const char* user) {
    send(client, join_frame(topic_user, std::string("token:") + user));
  };
  struct Case {
    const char* name;
    std::function<void(Client& watched, Client& other)> steps;
    std::size_t ada_notices;  // at `watched`, one change of each user published
    std::size_t eve_notices;
  };
  const std::vector<Case> cases{
      {"Eve's channel signed in as Ada, then as Eve",
       [&](Client& watched, Client&) {
         join_as(watched, eve, ada);
         send(watched, json::array({"1", "3", topic(eve), "access_token", {{"access_token", std::string("token:") + eve}}}));
       },
       0, 1},
      {"Eve's channel left, Ada's kept",
       [&](Client& watched, Client&) {
         join_as(watched, ada, ada);
         join_as(watched, eve, eve);
         send(watched, json::array({"1", "3", topic(eve), "phx_leave", json::object()}));
       },
       1, 0},
      {"one of two channels of Ada left",
       [&](Client& watched, Client&) {
         join_as(watched, ada, ada);
         send(watched, json::array({"1", "1", "realtime:second", "phx_join", join_frame(ada, std::string("token:") + ada)[4]}));
         send(watched, json::array({"1", "3", topic(ada), "phx_leave", json::object()}));
       },
       1, 0},
      {"Ada's other socket gone",
       [&](Client& watched, Client& other) {
         join_as(other, ada, ada);
         join_as(watched, ada, ada);
         hub.disconnect(other.id);
       },
       1, 0},
      {"signed out on one channel, Eve on the other",
       [&](Client& watched, Client&) {
         join_as(watched, ada, ada);
         join_as(watched, eve, eve);
         send(watched, json::array({"1", "3", topic(ada), "access_token", {{"access_token", "publishable"}}}));
       },
       0, 1},
      {"shut for a bad frame",
       [&](Client& watched, Client&) {
         join_as(watched, ada, ada);
         hub.receive(watched.id, "not json");
       },
       0, 0},
  };
  for (const auto& [name, steps, ada_notices, eve_notices] : cases) {
    SCOPED_TRACE(name);
    Client& watched = connect();
    Client& other = connect();
    steps(watched, other);
    watched.received.clear();
    hub.publish(change(ada));
    EXPECT_EQ(watched.received.size(), ada_notices);
    hub.publish(change(eve));
    EXPECT_EQ(watched.received.size(), ada_notices + eve_notices);
    hub.disconnect(watched.id);
    hub.disconnect(other.id);
  }
}

TEST_F(HubTest, HeartbeatsAreAnsweredAndLeavingStopsChanges) {
  Client& client = connect();
  send(client, json::array({nullptr, "7", "phoenix", "heartbeat", json::object()}));
  EXPECT_EQ(client.received.at(0), json::array({nullptr, "7", "phoenix", "phx_reply", {{"status", "ok"}, {"response", json::object()}}}));
  send(client, join_frame(ada, std::string("token:") + ada));
  send(client, json::array({"1", "2", std::string("realtime:owner-sync:") + ada, "phx_leave", json::object()}));
  client.received.clear();
  hub.publish(change(ada));
  EXPECT_TRUE(client.received.empty());
}

TEST_F(HubTest, TokensAreCheckedAtJoinAndOnChange) {
  Client& forged = connect();
  send(forged, join_frame(ada, std::string("forged")));
  EXPECT_EQ(forged.received.at(0)[4]["status"], "error");

  Client& client = connect();
  send(client, join_frame(ada, std::string("token:") + ada));
  const std::string topic = std::string("realtime:owner-sync:") + ada;
  // Signed in as somebody else: Ada's changes stop.
  send(client, json::array({"1", "3", topic, "access_token", {{"access_token", std::string("token:") + eve}}}));
  client.received.clear();
  hub.publish(change(ada));
  EXPECT_TRUE(client.received.empty());
  // Signed out (the publishable key): nothing either.
  send(client, json::array({"1", "4", topic, "access_token", {{"access_token", "publishable"}}}));
  hub.publish(change(eve));
  EXPECT_TRUE(client.received.empty());
  // A refused token closes the channel.
  send(client, json::array({"1", "5", topic, "access_token", {{"access_token", "forged"}}}));
  ASSERT_FALSE(client.received.empty());
  EXPECT_EQ(client.received.back()[3], "phx_close");
}

TEST_F(HubTest, ExpiredTokensReceiveNothingAndBadBindingsAreRefused) {
  Client& client = connect();
  send(client, join_frame(ada, std::string("soon-expired")));
  client.received.clear();
  now += 5'000;
  hub.publish(change(ada));
  EXPECT_TRUE(client.received.empty());

  json unknown_table = join_frame(ada, std::string("token:") + ada);
  unknown_table[4]["config"]["postgres_changes"][0]["table"] = "users";
  send(client, unknown_table);
  EXPECT_EQ(client.received.back()[4]["status"], "error");
  json bad_filter = join_frame(ada, std::string("token:") + ada);
  bad_filter[4]["config"]["postgres_changes"][0]["filter"] = "owner_user_id=like.x";
  send(client, bad_filter);
  EXPECT_EQ(client.received.back()[4]["status"], "error");
}


TEST_F(HubTest, UnreadableFramesCloseTheSocket) {
  const struct {
    std::string text;
    CloseCode code;
  } cases[] = {
      // A join whose payload nests far deeper than any page sends: refused while it is read.
      {R"(["1","1","realtime:x","phx_join",{"config":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}]",
       CloseCode::too_big},
      {"not json", CloseCode::policy_violation},
      {R"(["1","1","realtime:x","phx_join"])", CloseCode::policy_violation},
      {R"(["1","1","realtime:x","phx_join",[]])", CloseCode::policy_violation},
  };
  for (const auto& [text, code] : cases) {
    Client& client = connect();
    hub.receive(client.id, text);
    EXPECT_EQ(client.closed, code) << text.substr(0, 40);
    EXPECT_TRUE(client.received.empty());
  }
}

TEST_F(HubTest, ChannelsAndBindingsPerSocketAreCapped) {
  Client& client = connect();
  const auto join = [&](int channel, std::size_t bindings) {
    json frame = join_frame(ada, std::string("token:") + ada);
    frame[2] = "realtime:channel-" + std::to_string(channel);
    json& entries = frame[4]["config"]["postgres_changes"];
    while (entries.size() > bindings) entries.erase(entries.size() - 1);
    send(client, frame);
    const auto reply = std::ranges::find_if(client.received.rbegin(), client.received.rend(),
                                            [](const json& received) { return received[3] == "phx_reply"; });
    return reply == client.received.rend() ? json() : *reply;
  };
  // Twelve bindings in all: four channels of three, then room for none.
  for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(join(channel, 3)[4]["status"], "ok");
  const json too_many_bindings = join(4, 1);
  EXPECT_EQ(too_many_bindings[4]["status"], "error");
  EXPECT_NE(too_many_bindings[4]["response"]["reason"].get<std::string>().find("bindings"), std::string::npos);
  // Joining a joined topic again replaces its bindings instead of adding to them.
  EXPECT_EQ(join(3, 3)[4]["status"], "ok");
  for (int channel = 4; channel < 10; ++channel) EXPECT_EQ(join(channel, 0)[4]["status"], "ok");
  const json too_many_channels = join(10, 0);
  EXPECT_EQ(too_many_channels[4]["status"], "error");
  EXPECT_NE(too_many_channels[4]["response"]["reason"].get<std::string>().find("channels"), std::string::npos);
  EXPECT_FALSE(client.closed);

  // A socket that keeps asking after refusals is closed; thousands of joins hold nothing.
  for (int channel = 11; channel < 5000 && !client.closed; ++channel) join(channel, 3);
  EXPECT_EQ(client.closed, CloseCode::policy_violation);
  const std::size_t received = client.received.size();
  send(client, join_frame(eve, std::string("token:") + eve));
  hub.publish(change(ada));
  EXPECT_EQ(client.received.size(), received);
}

TEST_F(HubTest, WhatASocketKeepsIsBounded) {
  const auto last_status = [](const Client& client) { return client.received.back()[4]["status"]; };
  // Topics and refs longer than any client sends close the socket.
  for (const auto& [field, value] : {std::pair{2, "realtime:" + std::string(300, 't')}, std::pair{0, std::string(33, '1')},
                                     std::pair{1, std::string(33, '1')}}) {
    Client& client = connect();
    json frame = join_frame(ada, std::string("token:") + ada);
    frame[field] = value;
    send(client, frame);
    EXPECT_EQ(client.closed, CloseCode::policy_violation) << field;
  }

  // Filters are short and name a plain column: no documents, nothing of a megabyte.
  Client& client = connect();
  const auto join_with_filter = [&](const char* table, const std::string& filter) {
    json frame = join_frame(ada, std::string("token:") + ada);
    frame[4]["config"]["postgres_changes"] = json::array({{{"event", "*"}, {"schema", "public"}, {"table", table}, {"filter", filter}}});
    send(client, frame);
  };
  join_with_filter("active_timer_states", R"(state=eq.{"kind":"idle"})");
  EXPECT_EQ(last_status(client), "error");
  join_with_filter("customers", "name=eq." + std::string(300, 'n'));
  EXPECT_EQ(last_status(client), "error");
  EXPECT_LT(client.received.back().dump().size(), 1024u);
  join_with_filter("customers", "name=eq.Acme");
  EXPECT_EQ(last_status(client), "ok");

  // Channels with long topics and filters fill the socket's budget before its channel count.
  Client& many = connect();
  int joined = 0;
  for (int channel = 0; channel < 10; ++channel) {
    json frame = join_frame(ada, std::string("token:") + ada);
    frame[2] = "realtime:" + std::string(200, 'a' + channel);
    for (auto& entry : frame[4]["config"]["postgres_changes"]) {
      entry["table"] = "customers";
      entry["filter"] = "name=eq." + std::string(200, 'n');
    }
    send(many, frame);
    if (last_status(many) != "ok") break;
    ++joined;
  }
  EXPECT_GT(joined, 0) << many.received.back().dump();
  EXPECT_LT(joined, 10);
  EXPECT_NE(many.received.back()[4]["response"]["reason"].get<std::string>().find("Too much kept"), std::string::npos);
}

TEST_F(HubTest, OneSessionHoldsABoundedNumberOfSockets) {
  const std::string token = std::string("token:") + ada;
  std::vector<Client*> tabs;
  for (int tab = 0; tab < 3; ++tab) {
    tabs.push_back(&connect());
    send(*tabs.back(), join_frame(ada, token));
    // A second channel of the same session on one socket counts once.
    json again = join_frame(ada, token);
    again[2] = "realtime:second";
    send(*tabs.back(), again);
    EXPECT_EQ(tabs.back()->received.back()[4]["status"], "ok");
  }
  Client& one_too_many = connect();
  send(one_too_many, join_frame(ada, token));
  EXPECT_EQ(one_too_many.received.back()[4]["status"], "error");
  // Another session of the same user has its own count.
  Client& other_device = connect();
  send(other_device, join_frame(ada, std::string("other-token:") + ada));
  EXPECT_EQ(other_device.received.back()[4]["status"], "ok");
  // ...and cannot switch to a full session.
  send(other_device, json::array({"1", "2", "realtime:owner-sync:" + std::string(ada), "access_token", {{"access_token", token}}}));
  EXPECT_EQ(other_device.received.back()[3], "phx_close");

  hub.disconnect(tabs[0]->id);
  send(one_too_many, join_frame(ada, token));
  EXPECT_EQ(one_too_many.received.back()[4]["status"], "ok");
  hub.publish(change(ada));
  EXPECT_EQ(one_too_many.received.back()[3], "postgres_changes");
}

TEST_F(HubTest, BindingIdsDoNotGrowWithRejoins) {
  Client& client = connect();
  for (int attempt = 0; attempt < 100; ++attempt) send(client, join_frame(ada, std::string("token:") + ada));
  client.received.clear();
  send(client, join_frame(ada, std::string("token:") + ada));
  json ids = json::array();
  for (const auto& entry : client.received.at(0)[4]["response"]["postgres_changes"]) ids.push_back(entry["id"]);
  EXPECT_EQ(ids, json::array({1000, 1001, 1002}));
}

TEST_F(HubTest, AnEndedSessionLosesItsChannelsAtOnce) {
  Client& signed_out = connect();
  Client& same_session = connect();
  Client& other_session = connect();
  const std::string topic = std::string("realtime:owner-sync:") + ada;
  send(signed_out, join_frame(ada, std::string("token:") + ada));
  send(same_session, join_frame(ada, std::string("token:") + ada));
  send(other_session, join_frame(ada, std::string("other-token:") + ada));
  for (auto* client : {&signed_out, &same_session, &other_session}) client->received.clear();

  hub.end_session(std::string("token:") + ada);
  for (auto* client : {&signed_out, &same_session}) {
    ASSERT_EQ(client->received.size(), 2u);
    EXPECT_EQ(client->received[0][3], "system");
    EXPECT_EQ(client->received[0][4]["status"], "error");
    EXPECT_EQ(client->received[1], json::array({"1", "1", topic, "phx_close", json::object()}));
    client->received.clear();
  }
  hub.publish(change(ada));
  EXPECT_TRUE(signed_out.received.empty());
  EXPECT_TRUE(same_session.received.empty());
  EXPECT_EQ(other_session.received.size(), 1u);
}

TEST_F(HubTest, SocketsWithoutASignedInChannelAreClosedAtTheDeadline) {
  Client& idle = connect();
  Client& anonymous = connect();
  Client& joined = connect();
  Client& leaving = connect();
  send(anonymous, join_frame(ada, std::nullopt));
  send(joined, join_frame(ada, std::string("token:") + ada));
  send(leaving, join_frame(ada, std::string("token:") + ada));
  now += 29'000;
  send(leaving, json::array({"1", "2", std::string("realtime:owner-sync:") + ada, "phx_leave", json::object()}));
  hub.sweep();
  for (auto* client : {&idle, &anonymous, &joined, &leaving}) EXPECT_FALSE(client->closed);

  now += 1'000;
  hub.sweep();
  EXPECT_EQ(idle.closed, CloseCode::policy_violation);
  EXPECT_EQ(anonymous.closed, CloseCode::policy_violation);
  EXPECT_FALSE(leaving.closed);
  // A joined socket stays however long it is quiet; one that left gets the full deadline.
  now += 3'600'000;
  hub.sweep();
  EXPECT_FALSE(joined.closed);
  EXPECT_EQ(leaving.closed, CloseCode::policy_violation);
}

}  // namespace
}  // namespace zentimo::cloud::realtime
