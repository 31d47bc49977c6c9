#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zentimo::cloud::mail {

// A sign-in message: the code, and for the PKCE flow the link that carries the authorisation code.
struct Message {
  std::string to;
  std::string subject;
  std::string text;
  std::string code;
  std::optional<std::string> link;
};

Message sign_in_message(std::string to, std::string code, std::optional<std::string> link,
                        std::int64_t valid_minutes);

}  // namespace zentimo::cloud::mail
