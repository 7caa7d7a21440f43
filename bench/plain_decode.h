#pragma once
// The baseline several benchmarks measure against: what a program that only wants the RGB pixels does
// with libjpeg — its defaults, RGB out, rows in batches, into a new buffer.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavimoro::bench {

struct PlainJpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] inline void plain_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<PlainJpegErrors*>(info->err)->jump, 1);
}

// False when libjpeg cannot read the bytes; width and height, when given, receive the picture's size.
inline bool plain_decode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& pixels,
                         std::uint32_t* width = nullptr, std::uint32_t* height = nullptr) {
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
  if (width != nullptr) *width = d.output_width;
  if (height != nullptr) *height = d.output_height;
  pixels.assign(std::size_t{d.output_width} * d.output_height * 3, 0);
  const std::size_t stride = std::size_t{d.output_width} * 3;
  JSAMPROW rows[16];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION count = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.data() + (d.output_scanline + i) * stride;
    jpeg_read_scanlines(&d, rows, count);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

}  // namespace tavimoro::bench
