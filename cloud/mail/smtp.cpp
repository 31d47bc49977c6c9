/*
 * Sends messages over SMTP with libcurl from one worker thread. send only appends to a
 * mutex-guarded queue and wakes the worker, run takes one message at a time, and deliver makes a
 * full transfer for each. render_message builds the headers and body that the upload callback
 * feeds to libcurl. Failures are only logged, and a failed message is not tried again.
 */
#include "cloud/mail/smtp.hpp"

#include "cloud/clock.hpp"
#include "cloud/log.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstring>

namespace zentimo::cloud::mail {

std::string render_message(const Message& message, const std::string& from, std::int64_t now_ms) {
  const std::time_t seconds = now_ms / 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return fmt::format(
      "Date: {}\r\nFrom: {}\r\nTo: {}\r\nSubject: {}\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n{}",
      date, from, message.to, message.subject, message.text);
}

SmtpSender::SmtpSender(SmtpSettings settings)
    : settings_(std::move(settings)), worker_([this](std::stop_token stop) { run(stop); }) {}

// worker_ is the first member destroyed, and its destruction joins the thread, so the destructor
// waits until the worker has returned from run.
SmtpSender::~SmtpSender() {
  worker_.request_stop();
  ready_.notify_all();
}

void SmtpSender::send(Message message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
}

void SmtpSender::run(std::stop_token stop) {
  while (true) {
    Message message;
    {
      std::unique_lock lock(mutex_);
      // With a stop token the wait still returns true while the queue holds messages, so the
      // worker drains what is queued and returns only once a stop was requested and the queue is
      // empty.
      if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      message = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released before the transfer, so send never waits behind a slow mail server.
    deliver(message);
  }
}

namespace {
struct Upload {
  std::string data;
  std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // Returns at most what is left. Once offset reaches the end it returns 0, which libcurl takes as
  // the end of the upload.
  const std::size_t length = std::min(size * count, upload->data.size() - upload->offset);
  std::memcpy(buffer, upload->data.data() + upload->offset, length);
  upload->offset += length;
  return length;
}
}  // namespace

void SmtpSender::deliver(const Message& message) {
  CURL* curl = curl_easy_init();
  if (!curl) return log_error("smtp: cannot start a transfer");
  Upload upload{render_message(message, settings_.from, system_clock_ms())};
  curl_slist* recipients = curl_slist_append(nullptr, fmt::format("<{}>", message.to).c_str());
  const std::string from = fmt::format("<{}>", settings_.from);
  curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  if (!settings_.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  // Credentials never travel in the clear: without them STARTTLS is used when offered.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, settings_.user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // Timeouts must not rely on signals, because this transfer runs on a thread other than the main
  // one.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK)
    log_error("smtp: sending a sign-in message failed: {}", curl_easy_strerror(result));
  else
    log_info("smtp: sign-in message sent");
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
}

}  // namespace zentimo::cloud::mail
