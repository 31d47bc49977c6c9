/*
 * Links three PNG icon files into the program at build time and hands out views of their bytes,
 * smallest size first.
 */
#include "shell/icons/app_icon.hpp"

#include "platform/embedded_file.hpp"

ZENTIMO_EMBED_FILE(zentimo_icon_32, ZENTIMO_ICON_DIR "/com.brakwell.timetracker-32.png");
ZENTIMO_EMBED_FILE(zentimo_icon_128, ZENTIMO_ICON_DIR "/com.brakwell.timetracker-128.png");
ZENTIMO_EMBED_FILE(zentimo_icon_256, ZENTIMO_ICON_DIR "/com.brakwell.timetracker-256.png");

namespace zentimo::shell {

std::vector<std::string_view> app_icon_pngs() {
  return {ZENTIMO_EMBEDDED_BYTES(zentimo_icon_32), ZENTIMO_EMBEDDED_BYTES(zentimo_icon_128),
          ZENTIMO_EMBEDDED_BYTES(zentimo_icon_256)};
}

}  // namespace zentimo::shell
