#pragma once
// Files of our own compiled into the program; the bytes live as long as the process.
#include <cstdint>
#include <span>
#include <string_view>

namespace tavimoro::embedded {

// The 64 x 64 RGBA PNG of the window icon.
std::span<const std::uint8_t> window_icon();

// The large application icon (256 x 256 RGBA PNG) of the splash, the start screen and About.
std::span<const std::uint8_t> app_icon();

// The open-source licences of the program and of what it is built from: English UTF-8 text.
std::span<const std::uint8_t> licenses();
inline std::string_view licenses_text() {
  const std::span<const std::uint8_t> bytes = licenses();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tavimoro::embedded
