#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

// Real encoders write at most a dozen or two scans. Each scan of a progressive file can touch every
// block of the image for a few bytes of input, so a flood of them would take minutes.
constexpr int MAX_SCANS = 100;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // Set for single-scan Huffman files, where the end of the data alone loses no pixel: a row that
  // really lacks data also raises JWRN_HIT_MARKER when its bits run out.
  bool end_of_data_is_harmless = false;
};

// libjpeg's default error_exit ends the process; this one jumps back to the decoder.
[[noreturn]] void on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings stay silent, except those that mean pixels are missing or wrong: for a file that stops
// early or whose entropy data is damaged, libjpeg fills the rest of the picture with grey and
// reports success. Stray bytes between segments or after the picture, common in camera files, do
// not touch it; stray bytes before a restart marker are coded data the frame has no room for, as
// when the frame header lies about the size, and the picture is scrambled.
void on_message(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA: {
      const int marker = info->err->msg_parm.i[1];
      if (marker >= 0xD0 && marker <= 0xD7) on_error(info);
      ++info->err->num_warnings;
      break;
    }
    case JWRN_JPEG_EOF:
      if (reinterpret_cast<ErrorManager*>(info->err)->end_of_data_is_harmless) break;
      on_error(info);
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC: on_error(info);
    default: ++info->err->num_warnings;
  }
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > MAX_SCANS) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "JPEG has more than %d scans", MAX_SCANS);
    std::longjmp(errors->jump, 1);
  }
}

struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};

  Decompressor() {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.emit_message = on_message;
    errors.base.output_message = on_output;
    progress.progress_monitor = on_progress;
  }
  // A zeroed struct has no memory manager yet, which jpeg_destroy accepts.
  ~Decompressor() { jpeg_destroy_decompress(&info); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// The libjpeg calls live in functions that hold no object with a destructor, so a longjmp out of
// libjpeg skips nothing.
bool read_header(Decompressor& d, std::span<const std::uint8_t> bytes) {
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.info);
  d.info.progress = &d.progress;
  // libjpeg's own arrays (the coefficients of a progressive file) stay under the same limit.
  d.info.mem->max_memory_to_use = static_cast<long>(ALLOC_LIMIT);
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_calc_output_dimensions(&d.info);
  // A progressive file that ends early just lacks its finer scans, which leaves no other trace.
  d.errors.end_of_data_is_harmless = !jpeg_has_multiple_scans(&d.info) && !d.info.arith_code;
  return true;
}

bool read_pixels(Decompressor& d, RowSink& sink, JDIMENSION width, JDIMENSION height, const std::stop_token& stop) {
  if (setjmp(d.errors.jump)) return false;
  const int channels = d.info.output_components;
  jpeg_start_decompress(&d.info);
  if (d.info.output_width != width || d.info.output_height != height || d.info.output_components != channels) {
    std::snprintf(d.errors.message, sizeof d.errors.message, "JPEG output does not match its header");
    return false;
  }
  constexpr JDIMENSION BATCH = 16;
  JSAMPROW rows[BATCH];
  while (d.info.output_scanline < d.info.output_height) {
    if (stop.stop_requested()) {
      std::snprintf(d.errors.message, sizeof d.errors.message, "stopped");
      return false;
    }
    const JDIMENSION first = d.info.output_scanline;
    const JDIMENSION count = std::min(BATCH, d.info.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = sink.row(first + i);
    JDIMENSION done = 0;
    while (done < count) {
      JSAMPROW* rest = rows + done;
      const JDIMENSION read = jpeg_read_scanlines(&d.info, rest, count - done);
      if (read == 0) {
        std::snprintf(d.errors.message, sizeof d.errors.message, "JPEG data stops early");
        return false;
      }
      done += read;
    }
    sink.rows_done(first, count);
  }
  // Reading on to the end marker finds coded data the frame had no room for, which shows only there.
  // A single-scan file cut right after its picture data (only its end marker missing) is still a
  // whole picture: the warning for the missing end is harmless for it.
  jpeg_finish_decompress(&d.info);
  return true;
}

// Rows into one buffer of the stored size, as decode_jpeg returns them.
class BufferSink final : public RowSink {
 public:
  BufferSink(std::uint8_t* pixels, std::size_t stride) : pixels_(pixels), stride_(stride) {}
  std::uint8_t* row(std::uint32_t y) override { return pixels_ + std::size_t{y} * stride_; }
  void rows_done(std::uint32_t, std::uint32_t) override {}

 private:
  std::uint8_t* pixels_;
  std::size_t stride_;
};

// Coefficient arrays libjpeg keeps for the whole image when the file has several scans.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return 0;
  std::uint64_t total = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const std::uint64_t across = component.width_in_blocks + component.h_samp_factor;
    const std::uint64_t down = component.height_in_blocks + component.v_samp_factor;
    total += across * down * sizeof(JBLOCK);
  }
  return total;
}

// Adobe writes CMYK inverted (0 means full ink) and marks it with its APP14 segment.
void cmyk_to_rgb(std::vector<std::uint8_t>& pixels, std::size_t count, bool inverted) {
  std::uint8_t* p = pixels.data();
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = p[4 * i], m = p[4 * i + 1], y = p[4 * i + 2], k = p[4 * i + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[3 * i] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[3 * i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[3 * i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
  pixels.resize(count * 3);
}

// The output rows in the decoder's own layout and, for a file of several scans, its coefficients.
std::uint64_t decoder_bytes(const jpeg_decompress_struct& info) {
  const std::uint64_t pixels = std::uint64_t{info.output_width} * info.output_height;  // at most 65,500 squared
  return pixels * static_cast<std::uint64_t>(info.output_components) + coefficient_bytes(info);
}

}  // namespace

std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> bytes) {
  Decompressor d;
  if (!read_header(d, bytes)) return std::nullopt;
  return JpegHeader{{d.info.output_width, d.info.output_height}, decoder_bytes(d.info)};
}

struct JpegReader::State {
  Decompressor d;
};

JpegReader::JpegReader(std::span<const std::uint8_t> bytes) : state_(std::make_unique<State>()) {
  Decompressor& d = state_->d;
  if (!read_header(d, bytes)) {
    error_ = std::string(d.errors.message);
    return;
  }
  if (exceeds_alloc_limit(decoder_bytes(d.info))) error_ = too_large("JPEG");
}

JpegReader::~JpegReader() = default;

std::uint32_t JpegReader::width() const { return state_->d.info.output_width; }
std::uint32_t JpegReader::height() const { return state_->d.info.output_height; }
bool JpegReader::is_rgb() const { return state_->d.info.out_color_space == JCS_RGB; }

std::optional<std::string> JpegReader::read(RowSink& sink, const std::stop_token& stop) {
  Decompressor& d = state_->d;
  if (!read_pixels(d, sink, d.info.output_width, d.info.output_height, stop)) return std::string(d.errors.message);
  return std::nullopt;
}

Decoded decode_jpeg(std::span<const std::uint8_t> bytes) {
  JpegReader reader(bytes);
  if (reader.error()) return std::unexpected(*reader.error());
  Decompressor& d = reader.state_->d;
  const JDIMENSION width = d.info.output_width;
  const JDIMENSION height = d.info.output_height;
  const bool cmyk = d.info.out_color_space == JCS_CMYK;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const auto channels = static_cast<std::size_t>(d.info.output_components);

  std::vector<std::uint8_t> buffer(pixels * channels);
  BufferSink sink(buffer.data(), std::size_t{width} * channels);
  if (auto failed = reader.read(sink)) return std::unexpected(std::move(*failed));
  if (cmyk) cmyk_to_rgb(buffer, pixels, d.info.saw_Adobe_marker);

  StoredImage stored;
  stored.image.width = width;
  stored.image.height = height;
  stored.image.pixels = std::move(buffer);
  return stored;
}

}  // namespace tavimoro::decode
