#pragma once
// The local mailbox: one JSON file per message in <data>/mailbox, readable only by its owner.
// Names sort by delivery time: <UTC yyyymmddThhmmssmmm>-<sequence>.json.
#include "cloud/mail/message.hpp"

#include <filesystem>

namespace zentimo::cloud::mail {

class Mailbox {
 public:
  explicit Mailbox(std::filesystem::path folder);
  // Writes the message atomically; answers its file.
  std::filesystem::path deliver(const Message& message, std::int64_t now_ms);

 private:
  std::filesystem::path folder_;
  std::uint64_t sequence_ = 0;
};

}  // namespace zentimo::cloud::mail
