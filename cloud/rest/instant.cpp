#include "cloud/rest/instant.hpp"

#include <cctype>
#include <chrono>

namespace zentimo::cloud::rest {

namespace {

std::optional<int> number(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> instant_of(std::string_view text) {
  const auto year = number(text, 0, 4);
  const auto month = number(text, 5, 2);
  const auto day = number(text, 8, 2);
  const auto hour = number(text, 11, 2);
  const auto minute = number(text, 14, 2);
  if (!year || !month || !day || !hour || !minute || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != ' ') || text[13] != ':')
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;

  std::size_t at = 16;
  int second = 0;
  std::int64_t micros = 0;
  if (at < text.size() && text[at] == ':') {
    const auto seconds = number(text, at + 1, 2);
    if (!seconds) return std::nullopt;
    second = *seconds;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      const std::size_t start = ++at;
      std::int64_t scale = 100'000;
      bool round_up = false;
      for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        if (at - start < 6) {
          micros += digit * scale;
          scale /= 10;
        } else if (at - start == 6) {
          round_up = digit >= 5;
        }
      }
      if (at == start) return std::nullopt;
      micros += round_up ? 1 : 0;
    }
  }

  std::int64_t offset_seconds = 0;
  const std::string_view zone = text.substr(at);
  if (!zone.empty() && zone != "Z") {
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    const auto zone_hours = number(zone, 1, 2);
    std::optional<int> zone_minutes = 0;
    if (zone.size() == 5) zone_minutes = number(zone, 3, 2);
    else if (zone.size() == 6 && zone[3] == ':') zone_minutes = number(zone, 4, 2);
    else if (zone.size() != 3) return std::nullopt;
    if (!zone_hours || !zone_minutes) return std::nullopt;
    offset_seconds = (zone[0] == '-' ? -1 : 1) * (*zone_hours * 3600 + *zone_minutes * 60);
  }

  // 24:00 and a leap second's 60 simply carry into the next day or minute, as the database reads them.
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  const std::int64_t seconds = days * 86'400 + *hour * 3600 + *minute * 60 + second - offset_seconds;
  return seconds * 1'000'000 + micros;
}

}  // namespace zentimo::cloud::rest
