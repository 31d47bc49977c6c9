#pragma once
#include <string>
#include <utility>

namespace zentimo::cloud {

// A refusal the caller sees: HTTP status, machine code and message. Each area renders it in the
// hosted service's JSON shape for that area.
struct ApiError {
  ApiError(int status, std::string code, std::string message, std::string details = {}, std::string hint = {})
      : status(status), code(std::move(code)), message(std::move(message)), details(std::move(details)), hint(std::move(hint)) {}

  int status;
  std::string code;
  std::string message;
  std::string details;
  std::string hint;
};

}  // namespace zentimo::cloud
