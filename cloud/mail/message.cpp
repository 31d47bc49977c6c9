/*
 * Builds the plain-text sign-in message with CRLF line ends, and adds the link paragraph only when
 * a link is given. The code and the link are also kept as fields of their own, next to the
 * rendered text.
 */
#include "cloud/mail/message.hpp"

#include <fmt/core.h>

namespace zentimo::cloud::mail {

Message sign_in_message(std::string to, std::string code, std::optional<std::string> link,
                        std::int64_t valid_minutes) {
  std::string text = fmt::format("Your Zentimo sign-in code is {}.\r\nIt is valid for {} minutes and can be used once.\r\n",
                                 code, valid_minutes);
  if (link) text += fmt::format("\r\nOr open this link on the device where you asked for it:\r\n{}\r\n", *link);
  text += "\r\nIf you did not ask to sign in, ignore this message.\r\n";
  return {std::move(to), "Your Zentimo sign-in code", std::move(text), std::move(code), std::move(link)};
}

}  // namespace zentimo::cloud::mail
