#pragma once
// The application's icon, drawn in com.brakwell.timetracker.svg; the PNG sizes of the
// configuration (32, 128 and 256 pixels) are linked into the program, smallest first.
#include <string_view>
#include <vector>

namespace zentimo::shell {

std::vector<std::string_view> app_icon_pngs();

}  // namespace zentimo::shell
