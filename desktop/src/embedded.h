#pragma once
// Files of our own compiled into the program; the bytes live as long as the process.
#include <cstdint>
#include <span>

namespace tavimoro::embedded {

// The 64 x 64 RGBA PNG of the window icon.
std::span<const std::uint8_t> window_icon();

// The large application icon (256 x 256 RGBA PNG) of the splash, the start screen and About.
std::span<const std::uint8_t> app_icon();

}  // namespace tavimoro::embedded
