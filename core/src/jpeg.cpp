#include "tavimoro/jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace tavimoro {
namespace {

// libjpeg's default error_exit ends the process; this one jumps back to encode_jpeg instead.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

void on_message(j_common_ptr) {}

// Writes into a std::vector, doubling it when full. Growth must not throw through libjpeg's C
// frames, so an allocation failure becomes a libjpeg error.
struct VectorDestination {
  jpeg_destination_mgr base;
  std::vector<std::uint8_t>* out;
};

constexpr std::size_t FIRST_CHUNK = 64 * 1024;

// The error jump must not leave from inside a catch handler, which would never end the handled
// exception, so the failure is only reported here.
bool grow(std::vector<std::uint8_t>& out, std::size_t size) {
  try {
    out.resize(size);
    return true;
  } catch (const std::exception&) {  // bad_alloc, or length_error for an absurd size
    return false;
  }
}

void init_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  if (!grow(*dest->out, FIRST_CHUNK)) ERREXIT(info, JERR_OUT_OF_MEMORY);
  dest->base.next_output_byte = dest->out->data();
  dest->base.free_in_buffer = dest->out->size();
}

boolean empty_output_buffer(j_compress_ptr info) {
  // libjpeg calls this only when the whole buffer is full, whatever free_in_buffer said before.
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  const std::size_t used = dest->out->size();
  if (!grow(*dest->out, used * 2)) ERREXIT(info, JERR_OUT_OF_MEMORY);
  dest->base.next_output_byte = dest->out->data() + used;
  dest->base.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

// Kept apart from encode_jpeg so that no object with a destructor lives between setjmp and longjmp.
bool compress(const RgbImage& image, int quality, std::vector<std::uint8_t>& out) {
  jpeg_compress_struct info{};
  ErrorManager errors{};
  VectorDestination dest{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.output_message = on_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  dest.base.init_destination = init_destination;
  dest.base.empty_output_buffer = empty_output_buffer;
  dest.base.term_destination = term_destination;
  dest.out = &out;
  info.dest = &dest.base;

  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Defaults: JFIF APP0 with unit 0 and density 1 x 1, the integer DCT, the standard Huffman tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  for (int i = 0; i < info.num_components; ++i) {
    info.comp_info[i].h_samp_factor = 1;
    info.comp_info[i].v_samp_factor = 1;
  }
  info.optimize_coding = FALSE;
  jpeg_start_compress(&info, TRUE);
  constexpr JDIMENSION BATCH = 16;
  JSAMPROW rows[BATCH];
  while (info.next_scanline < info.image_height) {
    JDIMENSION count = 0;
    for (; count < BATCH && info.next_scanline + count < info.image_height; ++count)
      rows[count] = const_cast<JSAMPROW>(image.row(info.next_scanline + count));
    jpeg_write_scanlines(&info, rows, count);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_jpeg(const RgbImage& image, int quality) {
  std::vector<std::uint8_t> out;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 3)
    return out;
  if (!compress(image, quality, out)) return {};
  return out;
}

}  // namespace tavimoro
