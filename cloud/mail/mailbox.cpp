#include "cloud/mail/mailbox.hpp"

#include "cloud/clock.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zentimo::cloud::mail {

Message sign_in_message(std::string to, std::string code, std::optional<std::string> link,
                        std::int64_t valid_minutes) {
  std::string text = fmt::format("Your Zentimo sign-in code is {}.\r\nIt is valid for {} minutes and can be used once.\r\n",
                                 code, valid_minutes);
  if (link) text += fmt::format("\r\nOr open this link on the device where you asked for it:\r\n{}\r\n", *link);
  text += "\r\nIf you did not ask to sign in, ignore this message.\r\n";
  return {std::move(to), "Your Zentimo sign-in code", std::move(text), std::move(code), std::move(link)};
}

Mailbox::Mailbox(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

std::filesystem::path Mailbox::deliver(const Message& message, std::int64_t now_ms) {
  // 2025-03-01T09:30:00.123000+00:00 → 20250301T093000123
  std::string stamp;
  for (char c : iso_timestamp(now_ms).substr(0, 23))
    if (c != '-' && c != ':' && c != '.') stamp.push_back(c);
  const auto name = fmt::format("{}-{:06}.json", stamp, ++sequence_);
  const auto target = folder_ / name;
  const auto temporary = folder_ / ("." + name + ".tmp");

  nlohmann::json body = {{"to", message.to},       {"subject", message.subject}, {"text", message.text},
                         {"code", message.code},   {"created_at", iso_timestamp(now_ms)}};
  if (message.link) body["link"] = *message.link;
  const std::string content = body.dump(2) + "\n";

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(fmt::format("mailbox: cannot write {}: {}", temporary.string(), std::strerror(errno)));
  const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error(fmt::format("mailbox: cannot write {}", target.string()));
  }
  return target;
}

}  // namespace zentimo::cloud::mail
