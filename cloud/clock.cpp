/*
 * Formats epoch milliseconds as UTC ISO 8601 with six fractional digits, the last three always
 * zero; 1500 becomes "1970-01-01T00:00:01.500000+00:00".
 */
#include "cloud/clock.hpp"

#include <fmt/core.h>

#include <chrono>

namespace zentimo::cloud {

std::string iso_timestamp(std::int64_t epoch_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> time{milliseconds(epoch_ms)};
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}000+00:00", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

}  // namespace zentimo::cloud
