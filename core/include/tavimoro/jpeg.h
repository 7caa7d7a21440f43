#pragma once
// The one JPEG encoder of the program: the online photo, the sheet JPEG and the JPEG inside the
// sheet PDF are all written by it with the same settings.
#include <cstdint>
#include <vector>

#include "tavimoro/image.h"

namespace tavimoro {

inline constexpr int JPEG_QUALITY = 95;

// Baseline JFIF: Y, Cb, Cr all sampled 1 x 1; the standard tables scaled for quality (clamped to
// 1..100); the standard Huffman tables; APP0 with no units and density 1 x 1, and no other
// metadata. The bytes are the same on every machine. Returns no bytes for an empty image or one
// the encoder cannot take (a side above 65,500 pixels), or when memory runs out.
std::vector<std::uint8_t> encode_jpeg(const RgbImage& image, int quality);

}  // namespace tavimoro
