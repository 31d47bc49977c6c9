/*
 * Paints the tray icon pixel by pixel into a 32 × 32 RGBA buffer, row by row: pixels inside a
 * circle are white unless they lie on one of two clock hands, and all other pixels are green,
 * every one fully opaque.
 */
#include "shell/tray_image.hpp"

#include <cmath>

namespace zentimo::shell {

platform::TrayImage tray_image() {
  constexpr int kSize = 32;
  // kCentre is 15.5, between pixels 15 and 16, so the minute hand covers x = 15 and 16 for y = 7
  // to 15.
  constexpr double kCentre = (kSize - 1) / 2.0;
  struct Colour {
    std::uint8_t r, g, b;
  };
  constexpr Colour kGreen{20, 115, 95}, kWhite{255, 255, 255};

  platform::TrayImage image{kSize, kSize, {}};
  image.rgba.reserve(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double dx = x - kCentre, dy = y - kCentre;
      const bool face = std::hypot(dx, dy) <= 11.5;
      const bool minute_hand = std::abs(dx) < 1.0 && dy <= 0 && dy > -9;  // pointing at twelve
      const bool hour_hand = std::abs(dy) < 1.0 && dx >= 0 && dx < 7;     // pointing at three
      const Colour colour = face && !minute_hand && !hour_hand ? kWhite : kGreen;
      image.rgba.insert(image.rgba.end(), {colour.r, colour.g, colour.b, 255});
    }
  }
  return image;
}

}  // namespace zentimo::shell
