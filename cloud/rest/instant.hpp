#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentimo::cloud::rest {

// Microseconds since the epoch of a timestamp the column check accepts ("Z", "+HH", "+HHMM" or
// "+HH:MM", none read as UTC, any number of fraction digits). Like the database it keeps
// microseconds, rounding a finer fraction. Nullopt for other text.
std::optional<std::int64_t> instant_of(std::string_view text);

}  // namespace zentimo::cloud::rest
