#pragma once
// JPEG files as cameras write them, and the baseline several benchmarks measure against: what a
// program that only wants the RGB pixels does with libjpeg — its defaults, RGB out, rows in batches,
// into a new buffer (a zeroed vector, or memory the caller chooses).
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "jpeg_fixture.h"
#include "tavimoro/image.h"

namespace tavimoro::bench {

struct PlainJpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] inline void plain_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<PlainJpegErrors*>(info->err)->jump, 1);
}

// False when libjpeg cannot read the bytes. `buffer(width, height)` gives the memory the rows go to,
// width * height * 3 bytes.
template <class Buffer>
bool plain_decode_into(std::span<const std::uint8_t> bytes, Buffer&& buffer) {
  jpeg_decompress_struct d{};
  PlainJpegErrors errors{};
  d.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = plain_jpeg_error;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  std::uint8_t* const pixels = buffer(d.output_width, d.output_height);
  const std::size_t stride = std::size_t{d.output_width} * 3;
  JSAMPROW rows[16];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION count = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (d.output_scanline + i) * stride;
    jpeg_read_scanlines(&d, rows, count);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// Into a new, zeroed vector; width and height, when given, receive the picture's size.
inline bool plain_decode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& pixels,
                         std::uint32_t* width = nullptr, std::uint32_t* height = nullptr) {
  return plain_decode_into(bytes, [&](std::uint32_t w, std::uint32_t h) {
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    pixels.assign(std::size_t{w} * h * 3, 0);
    return pixels.data();
  });
}

// libjpeg's defaults (4:2:0) at the given quality, as cameras write.
inline std::vector<std::uint8_t> encode_camera_jpeg(const RgbImage& image, int quality = 90) {
  return fixtures::jpeg(image, fixtures::JpegKind::Rgb, quality);
}

// The same file with an EXIF block (APP1) holding only Orientation.
inline std::vector<std::uint8_t> with_orientation(const std::vector<std::uint8_t>& jpeg, std::uint16_t orientation) {
  const std::uint8_t app1[] = {0xFF,
                               0xE1,
                               0,
                               34,
                               'E',
                               'x',
                               'i',
                               'f',
                               0,
                               0,  // segment, 34 bytes
                               'I',
                               'I',
                               42,
                               0,
                               8,
                               0,
                               0,
                               0,  // TIFF header
                               1,
                               0,
                               0x12,
                               0x01,
                               3,
                               0,
                               1,
                               0,
                               0,
                               0,  // one entry: SHORT x 1
                               static_cast<std::uint8_t>(orientation),
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0};  // value, no next IFD
  std::vector<std::uint8_t> out(jpeg.size() + sizeof app1);
  std::copy_n(jpeg.begin(), 2, out.begin());
  std::copy(std::begin(app1), std::end(app1), out.begin() + 2);
  std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 2 + sizeof app1);
  return out;
}

}  // namespace tavimoro::bench
