#pragma once
// JPEG files written with libjpeg at its defaults (4:2:0 for colour), as cameras and most programs
// write them: for the tests' fixtures and the benchmarks' photos.
#include <cstddef>
#include <cstdint>
#include <cstdio>  // before jpeglib.h, which uses FILE without including it
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "tavimoro/image.h"

namespace tavimoro::fixtures {

// JPEG of an RGB image; grey takes the red channel as the grey value. CMYK and YCCK files carry
// Adobe's marker and its inverted samples, made here from the RGB colours with no black ink.
enum class JpegKind { Rgb, Grey, Cmyk, Ycck };

// restart_rows puts a restart marker after every so many rows of blocks.
inline std::vector<std::uint8_t> jpeg(const RgbImage& image, JpegKind kind = JpegKind::Rgb, int quality = 95,
                                      bool progressive = false, int restart_rows = 0) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = image.width;
  c.image_height = image.height;
  const int components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Rgb ? 3 : 4;
  c.input_components = components;
  c.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Rgb ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  if (kind == JpegKind::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.restart_in_rows = restart_rows;
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t{image.width} * static_cast<std::size_t>(components));
  while (c.next_scanline < c.image_height) {
    const std::uint8_t* in = image.row(c.next_scanline);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = in + std::size_t{x} * 3;
      std::uint8_t* o = row.data() + std::size_t{x} * static_cast<std::size_t>(components);
      if (kind == JpegKind::Grey) {
        o[0] = p[0];
      } else if (kind == JpegKind::Rgb) {
        std::memcpy(o, p, 3);
      } else {
        // Inverted CMYK with no black: the ink amounts are 255 - R, 255 - G, 255 - B and 0.
        std::memcpy(o, p, 3);
        o[3] = 255;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> result(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&c);
  return result;
}

}  // namespace tavimoro::fixtures
