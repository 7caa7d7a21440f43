#pragma once
// The two pixel layouts every module shares: contiguous rows, top to bottom, no padding.
#include <cstdint>
#include <vector>

namespace tavimoro {

// Rec. 709 luma in integers, truncated: floor((2126 R + 7152 G + 722 B) / 10000).
inline std::uint8_t gray709(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

// 8-bit RGB, three bytes per pixel in the order R, G, B.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

  RgbImage() = default;
  RgbImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h * 3) {}
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + std::size_t{y} * width * 3; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + std::size_t{y} * width * 3; }
};

// 8-bit grey, one byte per pixel.
struct GrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height bytes

  GrayImage() = default;
  GrayImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h) {}
  std::uint8_t* row(std::uint32_t y) { return pixels.data() + std::size_t{y} * width; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + std::size_t{y} * width; }
};

}  // namespace tavimoro
