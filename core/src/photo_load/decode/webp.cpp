/*
 * Turns the bytes of a WebP file into an RGB image the size of its canvas. The container is parsed
 * first to get the canvas size and the first frame's bitstream and position. That frame's size and
 * the memory it needs are checked before the canvas is allocated, and the pixels are then decoded
 * straight into it. Each failure returns early with a message instead of an image.
 */
#include <memory>
#include <utility>

#include <webp/decode.h>
#include <webp/demux.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

// Lets a unique_ptr own the demuxer, so every early return frees it.
struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP decoder ran out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP decoder was given an invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP bitstream is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP feature is not supported";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP data stops early";
    default: return "WebP decoding failed";
  }
}

}  // namespace

Decoded decode_webp(std::span<const std::uint8_t> bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  if (!demux) return std::unexpected(std::string("not a valid WebP file"));
  const std::uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);

  // Frame 1 of an animation, or the one picture of a still file.
  WebPIterator frame{};
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return std::unexpected(std::string("WebP holds no image"));
  // Copies only a pointer and a size; the data stays in the caller's bytes, so it outlives the
  // iterator released below.
  const WebPData bitstream = frame.fragment;
  const auto x = static_cast<std::uint32_t>(frame.x_offset);
  const auto y = static_cast<std::uint32_t>(frame.y_offset);
  WebPDemuxReleaseIterator(&frame);

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(std::string("WebP decoder version mismatch"));
  if (const VP8StatusCode status = WebPGetFeatures(bitstream.bytes, bitstream.size, &config.input);
      status != VP8_STATUS_OK)
    return std::unexpected(status_text(status));
  const auto frame_width = static_cast<std::uint32_t>(config.input.width);
  const auto frame_height = static_cast<std::uint32_t>(config.input.height);
  // The offsets are tested first so that the unsigned subtractions cannot wrap. With a canvas 100
  // wide and x = 90, a frame 20 wide fails because 20 > 10.
  if (width == 0 || height == 0 || x > width || y > height || frame_width > width - x || frame_height > height - y)
    return std::unexpected(std::string("WebP frame lies outside its canvas"));

  // Lossless pictures are decoded whole into 32-bit pixels first; lossy ones keep a whole alpha plane.
  const std::uint64_t frame_pixels = std::uint64_t{frame_width} * frame_height;
  std::uint64_t working = 0;
  if (config.input.format == 2)
    working = frame_pixels * 4;
  else if (config.input.has_alpha)
    working = frame_pixels;
  if (exceeds_alloc_limit(rgb_bytes(width, height), working)) return std::unexpected(too_large("WebP"));

  // Decoding straight into the black canvas as RGB drops alpha without blending.
  RgbImage canvas(width, height);
  // On a canvas 100 wide, a frame at x = 10, y = 2 starts at byte (200 + 10) * 3 = 630.
  const std::size_t offset = (std::size_t{y} * width + x) * 3;
  config.output.colorspace = MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = canvas.pixels.data() + offset;
  // The canvas's stride, not the frame's, so each decoded row lands directly below the one before.
  config.output.u.RGBA.stride = static_cast<int>(std::size_t{width} * 3);
  config.output.u.RGBA.size = canvas.pixels.size() - offset;
  const VP8StatusCode status = WebPDecode(bitstream.bytes, bitstream.size, &config);
  // Frees only what the decoder allocated itself, as the canvas is marked external; done before
  // the status check so that failure releases it too.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(status_text(status));

  StoredImage stored;
  stored.image = std::move(canvas);
  return stored;
}

}  // namespace tavimoro::decode
