/*
 * Builds image files in memory for tests: PNG, GIF, WebP, TIFF and BMP, with optional Exif data.
 * Most formats go through their own library's encoder, while BMP, the WebP animation container and
 * the PNG Exif chunk are put together byte by byte with the small append helpers. TIFF takes a
 * detour through a scratch file that is read back and deleted. The checked steps throw through
 * require, so a broken fixture stops the test instead of passing on bad bytes.
 */
#include "photo_load_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <exiv2/exiv2.hpp>
#include <gif_lib.h>
#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace tavimoro::fixtures {
namespace {

// Low byte first, as RIFF and BMP store numbers: the value 40 in 4 bytes becomes 28 00 00 00. Bits
// above count bytes are dropped, and count must not exceed 8.
void put_le(Bytes& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// High byte first, as PNG stores its chunk lengths and checksums.
void put_be32(Bytes& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0xffffffffu;
  for (const std::uint8_t byte : data) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void append(Bytes& out, std::span<const std::uint8_t> data) { out.insert(out.end(), data.begin(), data.end()); }

// The terminating zero is left out, as four-letter chunk names need. Data that may contain zero
// bytes has to go through the span overload.
void append(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fixture: ") + what);
}

}  // namespace

// The colours go top left, top right, bottom left, bottom right. With an odd side the extra row or
// column belongs to the bottom or right: of 5 rows, 0 and 1 are top and 2 to 4 bottom.
RgbImage quadrants(std::uint32_t width, std::uint32_t height, const std::array<Rgb, 4>& colours) {
  RgbImage image(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgb& c = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      std::memcpy(image.row(y) + std::size_t{x} * 3, c.data(), 3);
    }
  }
  return image;
}

// The coordinates are not checked; x and y must lie inside the image.
Rgb pixel(const RgbImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.row(y) + std::size_t{x} * 3;
  return {p[0], p[1], p[2]};
}

// The samples must already have the layout that bit depth and colour type call for, because
// SPNG_FMT_PNG passes them on without conversion, and they must cover the whole image.
Bytes png(const PngSpec& spec, std::span<const std::uint8_t> samples) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = spec.width;
  ihdr.height = spec.height;
  ihdr.bit_depth = spec.bit_depth;
  ihdr.color_type = spec.colour_type;
  ihdr.interlace_method = spec.interlaced ? 1 : 0;
  spng_set_ihdr(ctx, &ihdr);
  if (!spec.palette.empty()) {
    // The entry table is a fixed array of 256, so the palette must not be longer.
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(spec.palette.size());
    for (std::size_t i = 0; i < spec.palette.size(); ++i)
      plte.entries[i] = {spec.palette[i][0], spec.palette[i][1], spec.palette[i][2], 0};
    spng_set_plte(ctx, &plte);
  }
  // Finalizing also writes the closing IEND chunk, so the buffer fetched below is a complete file.
  const int error = spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  require(error == 0, spng_strerror(error));
  std::size_t size = 0;
  int buffer_error = 0;
  // The buffer now belongs to the caller: it is copied into the result and released with free,
  // apart from the context.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &buffer_error));
  Bytes result(buffer, buffer + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return result;
}

// Colour type 2 is plain RGB, here with 8 bits per sample and no interlacing.
Bytes png_rgb(const RgbImage& image) { return png({image.width, image.height, 2, 8, false, {}}, image.pixels); }

Bytes png_chunk(const char* type, std::span<const std::uint8_t> data) {
  Bytes chunk;
  put_be32(chunk, static_cast<std::uint32_t>(data.size()));
  append(chunk, type);
  append(chunk, data);
  // The checksum covers the type and the data but not the length, so the first 4 bytes are
  // skipped. Three bytes of data make a chunk of 4 + 4 + 3 + 4 = 15 bytes.
  put_be32(chunk, crc32(std::span(chunk).subspan(4)));
  return chunk;
}

Bytes with_png_exif(const Bytes& file, std::span<const std::uint8_t> tiff_exif) {
  // The 8-byte signature, then IHDR: 4 length, 4 type, 13 data and 4 checksum bytes. IHDR has to
  // stay the first chunk, so the Exif chunk goes in at byte 33, ahead of the image data.
  constexpr std::size_t AFTER_IHDR = 8 + 25;
  Bytes result(file.begin(), file.begin() + AFTER_IHDR);
  append(result, png_chunk("eXIf", tiff_exif));
  result.insert(result.end(), file.begin() + AFTER_IHDR, file.end());
  return result;
}

namespace {

// giflib calls this for each piece of output; UserData is the Bytes pointer given to EGifOpen.
// Returning anything but the full length would count as a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

Bytes gif(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& palette,
          const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gif_write, &error);
  require(g != nullptr, "EGifOpen");
  // Graphics control extensions belong to GIF89a, and the version goes out with the file header,
  // so it is chosen before the screen is written.
  EGifSetGifVersion(g, true);
  // A colour map's size must be a power of two, so the palette is padded with black to 256
  // entries, which is also the most it may hold.
  std::vector<GifColorType> colours(256);
  for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  require(EGifPutScreenDesc(g, static_cast<int>(width), static_cast<int>(height), 8, 0, map) == GIF_OK, "screen");
  GifFreeMapObject(map);
  for (const GifFrame& frame : frames) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 10;
    // An index of -1 means that the frame has no transparent colour.
    control.TransparentColor = frame.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // A control extension applies to the image that follows it, so it is written before the
    // descriptor.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    require(
        EGifPutImageDesc(g, static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.width),
                         static_cast<int>(frame.height), frame.interlaced, nullptr) == GIF_OK,
        "image");
    // giflib writes lines in the order they arrive, so an interlaced frame has to be sorted here.
    // Ten rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<std::uint32_t> order;
    if (frame.interlaced) {
      for (const auto& [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
        for (std::uint32_t y = start; y < frame.height; y += step) order.push_back(y);
    } else {
      for (std::uint32_t y = 0; y < frame.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(frame.width);
    for (const std::uint32_t y : order) {
      // EGifPutLine takes a non-const pointer, so each row is copied out of the const frame first.
      std::memcpy(line.data(), frame.indices.data() + std::size_t{y} * frame.width, frame.width);
      require(EGifPutLine(g, line.data(), static_cast<int>(frame.width)) == GIF_OK, "line");
    }
  }
  // Closing writes the end of the file, so out is complete only after this call.
  EGifCloseFile(g, &error);
  return out;
}

// Colours get indices in order of first appearance, and new ones are appended to the caller's
// palette, so several frames can share one. Indices are one byte, so the shared palette must stay
// within 256 colours.
GifFrame gif_frame_of(const RgbImage& image, std::vector<Rgb>& palette) {
  GifFrame frame{0, 0, image.width, image.height, false, -1, {}};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb c = pixel(image, x, y);
      std::size_t index = 0;
      while (index < palette.size() && palette[index] != c) ++index;
      if (index == palette.size()) palette.push_back(c);
      frame.indices.push_back(static_cast<std::uint8_t>(index));
    }
  }
  return frame;
}

// The encoder allocates the output and reports failure as size 0; the bytes are copied out before
// WebPFree releases them. webp_lossy_rgba follows the same steps with four bytes per pixel.
Bytes webp_lossy(const RgbImage& image, float quality) {
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeRGB(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                    static_cast<int>(image.width * 3), quality, &out);
  require(size > 0, "WebPEncodeRGB");
  Bytes result(out, out + size);
  WebPFree(out);
  return result;
}

Bytes webp_lossy_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(width * 4), 95, &out);
  require(size > 0, "WebPEncodeRGBA");
  Bytes result(out, out + size);
  WebPFree(out);
  return result;
}

Bytes webp_lossless(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  WebPConfig config;
  require(WebPConfigInit(&config), "config");
  config.lossless = 1;
  // Without exact the encoder may change the colour under fully transparent pixels, and the
  // decoded samples would no longer equal the input.
  config.exact = 1;
  WebPPicture picture;
  require(WebPPictureInit(&picture), "picture");
  // Chosen before the import, so the pixels are stored as ARGB and not converted to YUV, which
  // would lose precision.
  picture.use_argb = 1;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  require(WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(width * 4)), "import");
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  require(WebPEncode(&config, &picture), "WebPEncode");
  // The writer owns its memory, so the bytes are copied out before it is cleared.
  Bytes result(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return result;
}

namespace {

// The size field counts the payload alone, while chunks must start at even offsets: 5 bytes are
// stored with size 5 and one zero after them, 14 bytes in all.
Bytes riff_chunk(const char* type, std::span<const std::uint8_t> payload) {
  Bytes chunk;
  append(chunk, type);
  put_le(chunk, payload.size(), 4);
  append(chunk, payload);
  if (payload.size() % 2 != 0) chunk.push_back(0);
  return chunk;
}

}  // namespace

// Wraps finished still WebP files as the frames of one animation. The chunks are gathered in body
// first, because the RIFF header in front needs their total size.
Bytes webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<WebpFrame>& frames) {
  Bytes body;
  append(body, "WEBP");
  Bytes vp8x;
  put_le(vp8x, 0x02 | 0x10, 4);  // animation, alpha
  // Canvas and frame sizes are stored minus one in 3 bytes, so a width of 64 is written as 63 and
  // a width of 0 cannot be expressed.
  put_le(vp8x, width - 1, 3);
  put_le(vp8x, height - 1, 3);
  append(body, riff_chunk("VP8X", vp8x));
  Bytes anim;
  put_le(anim, 0, 4);  // background
  put_le(anim, 0, 2);  // loop for ever
  append(body, riff_chunk("ANIM", anim));
  for (const WebpFrame& frame : frames) {
    int w = 0, h = 0;
    require(WebPGetInfo(frame.still.data(), frame.still.size(), &w, &h), "frame");
    Bytes anmf;
    // Offsets are stored in units of two pixels, so they should be even: 10 is stored as 5, but 7
    // becomes 3 and would place the frame at 6.
    put_le(anmf, frame.left / 2, 3);
    put_le(anmf, frame.top / 2, 3);
    put_le(anmf, static_cast<std::uint32_t>(w - 1), 3);
    put_le(anmf, static_cast<std::uint32_t>(h - 1), 3);
    put_le(anmf, 100, 3);  // duration
    anmf.push_back(0x02);  // no blending, no disposal
    // The first 12 bytes of a still are its own RIFF header with size and WEBP tag; a frame holds
    // just the chunks after them.
    anmf.insert(anmf.end(), frame.still.begin() + 12, frame.still.end());
    append(body, riff_chunk("ANMF", anmf));
  }
  Bytes file;
  append(file, "RIFF");
  // The size leaves out the tag and this field, 8 bytes, but includes WEBP, which is already part
  // of body.
  put_le(file, body.size(), 4);
  append(file, body);
  return file;
}

namespace {

// The process id separates test processes running at the same time, and the counter separates
// calls within one, so two scratch files do not share a name.
std::filesystem::path scratch_file(const char* extension) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("tavimoro-photo-load-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + extension);
}

Bytes read_and_remove(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed before the removal, since Windows does not delete a file that is still open.
  in.close();
  std::filesystem::remove(file);
  return bytes;
}

}  // namespace

namespace {

// Writes the tags and pixels of one page; tiff_pages then ends it with TIFFWriteDirectory. The
// tags come first, because libtiff derives the row and tile sizes from them. The input samples are
// interleaved even when the page stores its planes separately.
void write_page(TIFF* t, const TiffSpec& spec, std::span<const std::uint8_t> samples) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, spec.bits);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, spec.format);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, spec.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, spec.orientation);
  TIFFSetField(t, TIFFTAG_COMPRESSION, spec.compression);
  if (spec.extra != 0) {
    const std::uint16_t types[1] = {spec.extra};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, types);
  }
  // libtiff reads 2^bits entries from each of the three arrays, so they are full size for 8 bits
  // even when the palette is shorter.
  std::vector<std::uint16_t> red(256), green(256), blue(256);
  if (!spec.palette.empty()) {
    for (std::size_t i = 0; i < spec.palette.size(); ++i) {
      // TIFF colour maps are 16-bit; 257 stretches the range exactly, as 255 * 257 = 65535.
      red[i] = static_cast<std::uint16_t>(spec.palette[i][0] * 257);
      green[i] = static_cast<std::uint16_t>(spec.palette[i][1] * 257);
      blue[i] = static_cast<std::uint16_t>(spec.palette[i][2] * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // TIFF wants tile sides in multiples of 16, and the smallest one gives even little images
  // several tiles.
  constexpr std::uint32_t TILE = 16;
  if (spec.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, TILE);
    TIFFSetField(t, TIFFTAG_TILELENGTH, TILE);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
  }
  // Samples must fill whole bytes. For 16-bit RGB a pixel is 6 bytes: interleaved, one plane
  // advances 6 at a time; separate, three planes advance 2 each.
  const std::size_t sample_bytes = spec.bits / 8u;
  const std::size_t pixel_bytes = sample_bytes * spec.samples;
  const int planes = spec.separate ? spec.samples : 1;
  const std::size_t step = spec.separate ? sample_bytes : pixel_bytes;  // bytes per pixel in one plane
  // Copies the samples of pixel (x, y) that belong in the given plane.
  const auto put = [&](std::uint8_t* out, std::uint32_t x, std::uint32_t y, int plane) {
    const std::uint8_t* in = samples.data() + (std::size_t{y} * spec.width + x) * pixel_bytes;
    if (spec.separate)
      std::memcpy(out, in + static_cast<std::size_t>(plane) * sample_bytes, sample_bytes);
    else
      std::memcpy(out, in, pixel_bytes);
  };
  for (int plane = 0; plane < planes; ++plane) {
    const auto sample = static_cast<std::uint16_t>(plane);
    if (spec.tiled) {
      std::vector<std::uint8_t> tile(TILE * TILE * step);
      for (std::uint32_t ty = 0; ty < spec.height; ty += TILE) {
        for (std::uint32_t tx = 0; tx < spec.width; tx += TILE) {
          // Tiles are stored whole even where they stick out past the image. With a width of 20
          // the second tile has 4 real columns, and clearing keeps the previous tile's pixels out
          // of the other 12.
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t y = ty; y < std::min(ty + TILE, spec.height); ++y)
            for (std::uint32_t x = tx; x < std::min(tx + TILE, spec.width); ++x)
              put(tile.data() + ((y - ty) * TILE + (x - tx)) * step, x, y, plane);
          require(TIFFWriteTile(t, tile.data(), tx, ty, 0, sample) >= 0, "tile");
        }
      }
    } else {
      std::vector<std::uint8_t> row(spec.width * step);
      for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x) put(row.data() + x * step, x, y, plane);
        require(TIFFWriteScanline(t, row.data(), y, sample) >= 0, "scanline");
      }
    }
  }
}

}  // namespace

// Fields that are not parameters, such as orientation, compression and tiling, keep the defaults
// of TiffSpec for the caller to change.
TiffSpec tiff_spec(std::uint32_t width, std::uint32_t height, std::uint16_t samples, std::uint16_t bits,
                   std::uint16_t format, std::uint16_t photometric) {
  TiffSpec spec;
  spec.width = width;
  spec.height = height;
  spec.samples = samples;
  spec.bits = bits;
  spec.format = format;
  spec.photometric = photometric;
  return spec;
}

Bytes tiff(const TiffSpec& spec, std::span<const std::uint8_t> samples) {
  return tiff_pages({{spec, Bytes(samples.begin(), samples.end())}});
}

Bytes tiff_pages(const std::vector<std::pair<TiffSpec, Bytes>>& pages) {
  const std::filesystem::path file = scratch_file(".tif");
  TIFF* t = TIFFOpen(file.string().c_str(), "w");  // a plain ASCII name in the temporary folder
  require(t != nullptr, "TIFFOpen");
  for (const auto& [spec, samples] : pages) {
    write_page(t, spec, samples);
    require(TIFFWriteDirectory(t) != 0, "directory");
  }
  // Closing flushes the file, so it has to come before the read.
  TIFFClose(t);
  return read_and_remove(file);
}

Bytes tiff_rgb(const RgbImage& image, std::uint16_t orientation) {
  TiffSpec spec = tiff_spec(image.width, image.height);
  spec.orientation = orientation;
  return tiff(spec, image.pixels);
}

// Up to 8 bits per pixel the image is stored as palette indices, found by gif_frame_of; above that
// as blue, green, red, with a fourth byte at 32 bits.
Bytes bmp(const RgbImage& image, int bits, bool top_down) {
  std::vector<Rgb> palette;
  const bool indexed = bits <= 8;
  const GifFrame frame = indexed ? gif_frame_of(image, palette) : GifFrame{};
  // Indices must fit in the given bits, so 4 bits allow 16 colours. Direct-colour images have an
  // empty palette and pass.
  require(palette.size() <= (std::size_t{1} << bits), "BMP palette too small for the image's colours");
  // Rows are padded to multiples of 4 bytes: 5 pixels at 24 bits are 120 bits, or 15 bytes, and
  // are stored in 16.
  const std::uint32_t row_bytes = (image.width * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
  Bytes out;
  append(out, "BM");
  put_le(out, offset + row_bytes * image.height, 4);
  put_le(out, 0, 4);
  put_le(out, offset, 4);
  put_le(out, 40, 4);
  put_le(out, image.width, 4);
  // A negative height marks rows stored from the top down. 2^32 minus the height is its 32-bit
  // two's complement, so 3 rows become FD FF FF FF.
  put_le(out, top_down ? 0x100000000ull - image.height : image.height, 4);
  put_le(out, 1, 2);
  put_le(out, static_cast<std::uint64_t>(bits), 2);
  put_le(out, 0, 4);  // uncompressed
  put_le(out, row_bytes * image.height, 4);
  put_le(out, 2835, 4);
  put_le(out, 2835, 4);
  put_le(out, palette.size(), 4);
  put_le(out, 0, 4);
  for (const Rgb& c : palette) out.insert(out.end(), {c[2], c[1], c[0], 0});
  out.reserve(out.size() + std::size_t{row_bytes} * image.height);
  for (std::uint32_t i = 0; i < image.height; ++i) {
    // Without top_down the last image row comes first in the file.
    const std::uint32_t y = top_down ? i : image.height - 1 - i;
    const std::size_t start = out.size();
    if (indexed) {
      // Indices packed from the high bits of each byte on.
      out.resize(start + row_bytes, 0);
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint32_t bit = x * static_cast<std::uint32_t>(bits);
        const std::uint8_t index = frame.indices[std::size_t{y} * image.width + x];
        // With 4 bits, pixel 0 is shifted by 4 into the high half of the byte and pixel 1 by 0
        // into the low half. With 1 bit, pixel 9 lands in byte 1, shifted by 6.
        out[start + bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
      }
      continue;
    }
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb c = pixel(image, x, y);
      out.insert(out.end(), {c[2], c[1], c[0]});
      if (bits == 32) out.push_back(255);
    }
    out.resize(start + row_bytes, 0);
  }
  return out;
}

namespace {

// Tags without a value are not touched, so a file keeps what it already has. The orientation is
// cast to a 16-bit number, the type Exif defines for it.
void set_tags(Exiv2::ExifData& exif, const ExifTags& tags) {
  if (tags.orientation) exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(*tags.orientation);
  if (tags.original) exif["Exif.Photo.DateTimeOriginal"] = *tags.original;
  if (tags.date_time) exif["Exif.Image.DateTime"] = *tags.date_time;
}

}  // namespace

Bytes with_exif(const Bytes& file, const ExifTags& tags) {
  auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  // Read first, so that writing back adds to the file's existing metadata instead of replacing it.
  image->readMetadata();
  set_tags(image->exifData(), tags);
  image->writeMetadata();
  // The image works on memory, so after the write its io holds the changed file, which is read
  // from the start and copied out.
  Exiv2::BasicIo& io = image->io();
  io.open();
  io.seek(0, Exiv2::BasicIo::beg);
  const Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
  io.close();
  return Bytes(buffer.pData_, buffer.pData_ + buffer.size_);
}

// Gives the bare little-endian TIFF structure with no container around it, the form that an eXIf
// chunk made by with_png_exif carries.
Bytes exif_block(const ExifTags& tags) {
  Exiv2::ExifData exif;
  set_tags(exif, tags);
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return Bytes(blob.begin(), blob.end());
}

}  // namespace tavimoro::fixtures
