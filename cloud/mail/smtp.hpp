#pragma once
// Real e-mail over SMTP with libcurl, on a thread of its own so a slow mail server never holds up
// a request. The password comes from the environment, never from the command line.
#include "cloud/mail/message.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zentimo::cloud::mail {

struct SmtpSettings {
  std::string url;  // smtp://host:587 (STARTTLS) or smtps://host:465
  std::string user;
  std::string password;
  std::string from;
};

// The RFC 5322 text of a message.
std::string render_message(const Message& message, const std::string& from, std::int64_t now_ms);

class SmtpSender {
 public:
  explicit SmtpSender(SmtpSettings settings);
  ~SmtpSender();
  SmtpSender(const SmtpSender&) = delete;
  SmtpSender& operator=(const SmtpSender&) = delete;

  void send(Message message);

 private:
  void run(std::stop_token stop);
  void deliver(const Message& message);

  SmtpSettings settings_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<Message> queue_;
  std::jthread worker_;
};

}  // namespace zentimo::cloud::mail
