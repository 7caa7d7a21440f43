#pragma once
// Data embedded into the program at build time; nothing is read from disk at run time.
#include <cstdint>
#include <span>

namespace tavimoro::assets {

// The frontal face detection model handed to the face detector.
std::span<const std::uint8_t> face_model();

// The TrueType font of the print sheet's labels and of the window's headings.
std::span<const std::uint8_t> sheet_font();

// The TrueType font of every other text in the window.
std::span<const std::uint8_t> text_font();

}  // namespace tavimoro::assets
