/*
 * Writes each message as an indented JSON file in a folder that only its owner may use. The file
 * is first written under a hidden temporary name and then renamed into place, so a reader of the
 * folder never sees half a file. Names combine the UTC time to the millisecond with a per-instance
 * counter, so two deliveries in the same millisecond still get distinct names.
 */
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

Mailbox::Mailbox(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

std::filesystem::path Mailbox::deliver(const Message& message, std::int64_t now_ms) {
  // 2025-03-01T09:30:00.123000+00:00 → 20250301T093000123
  std::string stamp;
  for (char c : iso_timestamp(now_ms).substr(0, 23))
    if (c != '-' && c != ':' && c != '.') stamp.push_back(c);
  // The counter restarts with each Mailbox, so it only separates the messages of one run;
  // zero-padding to six digits keeps the names of one millisecond in sequence order when sorted as
  // text.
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
  // On a short write or a failed rename the temporary file is removed, so no stray .tmp file is
  // left, and the error goes to the caller.
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error(fmt::format("mailbox: cannot write {}", target.string()));
  }
  return target;
}

}  // namespace zentimo::cloud::mail
