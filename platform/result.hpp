#pragma once
// Success-or-error-text results. The window shell reports failures as a description text, and
// bridge commands answer their callers with that same text.
#include <expected>
#include <string>

namespace zentimo {

using Error = std::string;

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error message) { return std::unexpected<Error>(std::move(message)); }

}  // namespace zentimo
