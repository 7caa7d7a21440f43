#pragma once
// Pictures for the tests and the benchmarks: reproducible noise, and the binary PGMs the face fixtures
// are stored as. Header-only, so the benchmarks include it as they are.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tavimoro/image.h"

namespace tavimoro {

// The generator behind every noise picture: the same numbers on every machine and library.
inline std::uint32_t next_random(std::uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Every byte drawn at random: detail everywhere, the hardest case for a resize or an encoder.
inline RgbImage noise_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  RgbImage image(width, height);
  for (std::uint8_t& v : image.pixels) v = static_cast<std::uint8_t>(next_random(seed) >> 24);
  return image;
}

// Light noise, each byte in 160..191: a pale, even picture with a little grain, as a wall and skin are.
inline RgbImage light_noise_image(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  RgbImage image(width, height);
  for (std::uint8_t& v : image.pixels) v = static_cast<std::uint8_t>(160 + (next_random(seed) >> 27));
  return image;
}

// A binary 8-bit PGM (P5, maxval 255) without comments, as the fixtures are written; nothing for any
// other file.
inline std::optional<GrayImage> read_pgm_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  std::uint32_t width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (!in || magic != "P5" || maxval != 255) return std::nullopt;
  GrayImage image(width, height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  if (!in) return std::nullopt;
  return image;
}

}  // namespace tavimoro
