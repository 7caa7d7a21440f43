/*
 * Decodes the first frame of a GIF held in memory into an RGB image of the canvas size. decode_gif
 * opens the data with giflib and walks its records, keeping the latest graphics control values,
 * until an image descriptor hands control to read_first_frame. That function reads the rows in the
 * order row_order gives and paints them through the colour table. giflib pulls its input through
 * read_bytes from a Reader on decode_gif's stack, which is declared before the giflib handle so
 * that it outlives it.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gif_lib.h>

#include "photo_load/decode/decode.h"

namespace tavimoro::decode {
namespace {

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

int read_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  if (length <= 0) return 0;
  // The offset never passes the end, so the subtraction cannot wrap. At the end of the data the
  // count is short or 0, which giflib takes as a failed read.
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes.size() - reader->offset);
  std::memcpy(out, reader->bytes.data() + reader->offset, count);
  reader->offset += count;
  return static_cast<int>(count);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? std::string(text) : "GIF error " + std::to_string(code);
}

// Rows of the first frame in the order the file stores them, interlaced or not.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // Four passes together visit each row once. For a height of 10 the order is 0, 8, then 4, then
  // 2, 6, then 1, 3, 5, 7, 9.
  constexpr int START[] = {0, 4, 2, 1};
  constexpr int STEP[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = START[pass]; y < height; y += STEP[pass]) rows.push_back(y);
  return rows;
}

// The first frame drawn onto a black canvas; its transparent pixels leave the canvas as it is.
Decoded read_first_frame(GifFileType* gif, const GraphicsControlBlock& control) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
  const GifImageDesc& frame = gif->Image;
  // The frame's own colour table takes precedence over the file's global one.
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr) return std::unexpected(std::string("GIF has no colour table"));
  if (frame.Width <= 0 || frame.Height <= 0) return std::unexpected(std::string("GIF frame is empty"));
  const auto canvas_width = static_cast<std::uint32_t>(gif->SWidth);
  const auto canvas_height = static_cast<std::uint32_t>(gif->SHeight);
  // The frame is decoded in full even where it hangs over the canvas, so its size counts too.
  const std::uint64_t frame_pixels = std::uint64_t(frame.Width) * std::uint64_t(frame.Height);
  if (exceeds_alloc_limit(rgb_bytes(canvas_width, canvas_height)) || exceeds_alloc_limit(frame_pixels * 3))
    return std::unexpected(too_large("GIF"));

  RgbImage canvas(canvas_width, canvas_height);
  // As wide as the frame, not the canvas, because giflib writes whole frame rows into it.
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (const int y : row_order(frame.Height, frame.Interlace)) {
    // Read even when the row falls below the canvas, because the compressed data can only be
    // decoded in sequence. In an interlaced frame a later row may lie higher up and still be
    // visible: with 10 rows on a canvas of 6, row 8 is skipped and row 4 follows.
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    const std::int64_t canvas_y = std::int64_t{frame.Top} + y;
    if (canvas_y >= canvas_height) continue;
    std::uint8_t* out = canvas.row(static_cast<std::uint32_t>(canvas_y));
    for (int x = 0; x < frame.Width; ++x) {
      const std::int64_t canvas_x = std::int64_t{frame.Left} + x;
      if (canvas_x >= canvas_width) break;
      const int index = line[static_cast<std::size_t>(x)];
      // The index comes from the file and may exceed a short colour table; such pixels are left as
      // the canvas had them, like transparent ones.
      if (index == control.TransparentColor || index >= colours->ColorCount) continue;
      const GifColorType& colour = colours->Colors[index];
      std::uint8_t* pixel = out + canvas_x * 3;
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
    }
  }
  StoredImage stored;
  stored.image = std::move(canvas);
  return stored;
}

}  // namespace

Decoded decode_gif(std::span<const std::uint8_t> bytes) {
  Reader reader{bytes};
  int error = 0;
  const std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, read_bytes, &error));
  if (!gif) return std::unexpected(gif_error(error));
  if (gif->SWidth <= 0 || gif->SHeight <= 0) return std::unexpected(std::string("GIF canvas is empty"));

  // Only the records up to the first frame are read; later frames are never decoded.
  GraphicsControlBlock control{};
  // With the zero from the initialiser, colour 0 would count as transparent in a file without a
  // graphics control extension.
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    if (type == IMAGE_DESC_RECORD_TYPE) return read_first_frame(gif.get(), control);
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("GIF holds no image"));
    if (type != EXTENSION_RECORD_TYPE) return std::unexpected(std::string("GIF record is not recognised"));
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    // block[0] is the length of the data that follows it.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) DGifExtensionToGCB(block[0], block + 1, &control);
    // The remaining sub-blocks must be read up to the null that ends them, or the next record type
    // would be taken from the middle of the extension.
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
    }
  }
}

}  // namespace tavimoro::decode
