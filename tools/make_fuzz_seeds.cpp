// Writes the fuzzer's seed files: a tiny file of every format and layout the loader reads, made by the
// same fixture code as the loader's tests. Run by hand when the decoders learn something new:
//   build/bin/make_fuzz_seeds fuzz/seeds/load_photo
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "photo_load_fixtures.h"
#include "photo_load_heif_fixtures.h"

namespace tavimoro {
namespace {

using namespace fixtures;

// Writes the seeds one by one into a folder that must already exist. A failure is reported and
// clears ok, but the rest are still attempted, so one run lists all the problems and the result is
// false if there was any.
bool write_seeds(const std::filesystem::path& folder) {
  bool ok = true;
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the test because buffered bytes may reach the disk only now, and a full
    // disk would otherwise go unnoticed. A file that could not be opened also ends up in the
    // failed state checked here.
    out.close();
    if (!out) {
      std::fprintf(stderr, "make_fuzz_seeds: could not write %s: %s\n", (folder / name).string().c_str(),
                   std::strerror(errno));
      ok = false;
    }
  };

  // Below the size gate the decoders still run in full; the few 200-pixel files reach the
  // orientation code as well.
  constexpr std::uint32_t w = 16, h = 12;
  const std::array<Rgb, 4> colours = {{{220, 30, 40}, {30, 200, 60}, {40, 50, 210}, {230, 220, 40}}};
  const RgbImage tiny = quadrants(w, h, colours);
  // A single grey throughout, so that even 200 by 200 pixels compress to a small seed.
  const RgbImage flat = quadrants(200, 200, {{{90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}}});
  const ExifTags tags = {6, "2024:03:15 10:20:30", "2023:12:01 08:00:00"};
  std::vector<Rgb> palette;
  // The palette is still empty when handed to this call, so the seeds that use it, PNG, GIF and
  // TIFF alike, have to come after.
  GifFrame frame = gif_frame_of(tiny, palette);
  const auto samples16 = [&](int channels) {
    std::vector<std::uint16_t> values;
    // Multiplying by 257 repeats the byte and spreads 0 to 255 over the full 0 to 65535: 220
    // (0xDC) becomes 56540 (0xDCDC).
    for (std::uint8_t v : tiny.pixels) values.push_back(static_cast<std::uint16_t>(v * 257));
    Bytes out;
    for (std::size_t i = 0; i < values.size(); i += 3)
      for (int c = 0; c < channels; ++c) {
        // One channel takes just the red sample of each pixel; with four, c % 3 wraps round and
        // the fourth repeats the red.
        const std::uint16_t v = values[i + static_cast<std::size_t>(c % 3)];
        // Both bytes of a sample are equal after the scaling, so the same data serves PNG, which
        // stores the high byte first, and TIFF in either byte order.
        out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
      }
    return out;
  };
  // The index moves in steps of three, so it is even and odd in turn: pixel 0 gets alpha 255,
  // pixel 1 gets 0, and so on. Both extremes therefore occur in every row.
  Bytes rgba;
  for (std::size_t i = 0; i < tiny.pixels.size(); i += 3)
    rgba.insert(rgba.end(),
                {tiny.pixels[i], tiny.pixels[i + 1], tiny.pixels[i + 2], static_cast<std::uint8_t>(i % 2 ? 0 : 255)});

  write("rgb.jpg", jpeg(tiny));
  write("progressive.jpg", jpeg(tiny, JpegKind::Rgb, 80, true));
  write("grey.jpg", jpeg(tiny, JpegKind::Grey));
  write("cmyk.jpg", jpeg(tiny, JpegKind::Cmyk));
  write("ycck.jpg", jpeg(tiny, JpegKind::Ycck));
  write("exif.jpg", with_exif(jpeg(flat, JpegKind::Grey, 50), tags));

  write("rgb.png", png_rgb(tiny));
  // Reuses the GIF frame's indices, which fit because they were made from the same image and
  // palette.
  write("palette-interlaced.png", png({w, h, 3, 8, true, palette}, frame.indices));
  write("grey-16.png", png({w, h, 0, 16, false, {}}, samples16(1)));
  write("rgba-16.png", png({w, h, 6, 16, false, {}}, samples16(4)));
  write("rgba.png", png({w, h, 6, 8, false, {}}, rgba));
  write("exif.png", with_png_exif(png_rgb(flat), exif_block(tags)));

  write("still.gif", gif(w, h, palette, {frame}));
  // The 48 bytes are one palette index for each pixel of the 8 by 6 frame, which is smaller than
  // the 16 by 12 canvas.
  GifFrame inner{2, 3, 8, 6, true, 1, Bytes(48, 0)};
  write("animated.gif", gif(w, h, palette, {inner, frame}));

  write("lossy.webp", webp_lossy(tiny));
  write("lossless-alpha.webp", webp_lossless(w, h, rgba));
  write("lossy-alpha.webp", webp_lossy_rgba(w, h, rgba));
  write("animated.webp",
        webp_animation(w, h, {{2, 2, webp_lossless(4, 4, Bytes(64, 200))}, {0, 0, webp_lossless(w, h, rgba)}}));
  write("exif.webp", with_exif(webp_lossy(flat, 50), tags));

  write("rgb.tif", tiff_rgb(tiny, 6));
  TiffSpec tiled = tiff_spec(w, h);
  tiled.tiled = true;
  tiled.compression = 5;
  write("tiled-lzw.tif", tiff(tiled, tiny.pixels));
  TiffSpec planes = tiff_spec(w, h, 3, 16);
  planes.separate = true;
  write("planes-16.tif", tiff(planes, samples16(3)));
  std::vector<float> floats;
  // Keeps the red sample of each pixel, scaled to the range 0 to 1: 220 becomes about 0.86.
  for (std::size_t i = 0; i < tiny.pixels.size(); i += 3) floats.push_back(tiny.pixels[i] / 255.0f);
  write("grey-float.tif", tiff(tiff_spec(w, h, 1, 32, 3, 1), as_bytes(floats)));
  // 0x3800 is 0.5 as a half-precision float, so every pixel is mid-grey.
  write("grey-half.tif", tiff(tiff_spec(w, h, 1, 16, 3, 1), as_bytes(std::vector<std::uint16_t>(w * h, 0x3800))));
  TiffSpec indexed = tiff_spec(w, h, 1, 8, 1, 3);
  indexed.palette = palette;
  indexed.orientation = 5;
  write("palette.tif", tiff(indexed, frame.indices));
  TiffSpec grey_alpha = tiff_spec(w, h, 2, 8, 1, 1);
  grey_alpha.extra = 2;
  grey_alpha.compression = 8;
  write("grey-alpha-deflate.tif", tiff(grey_alpha, rgba));
  write("two-pages.tif", tiff_pages({{tiff_spec(w, h), tiny.pixels}, {tiff_spec(w, h), tiny.pixels}}));
  write("exif.tif", with_exif(tiff_rgb(tiny), tags));

  write("24-bit.bmp", bmp(tiny));
  write("32-bit-top-down.bmp", bmp(tiny, 32, true));
  write("8-bit.bmp", bmp(tiny, 8));
  // Spelled out byte by byte, so this one HEIC seed needs no outside tool and is written before
  // the check below.
  write("heic-header.heic", {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'});

  // HEIF needs heif-enc and exiftool; without them the other seeds are still written.
  if (const auto missing = heif_tools_missing()) {
    // Missing tools are reported but do not count as a failure: ok still tells only how the seeds
    // above went.
    std::fprintf(stderr, "make_fuzz_seeds: no HEIF seeds: %s\n", missing->c_str());
    return ok;
  }
  const Bytes tiny_png = png_rgb(tiny);
  const auto heif_seed = [&](const std::string& name, const Bytes& bytes) {
    // An empty result means the seed could not be made. Without this test an empty file would be
    // written and taken for success.
    if (bytes.empty()) {
      std::fprintf(stderr, "make_fuzz_seeds: could not make %s\n", name.c_str());
      ok = false;
      return;
    }
    write(name, bytes);
  };
  heif_seed("rgb.heic", heif_enc(tiny_png));
  heif_seed("rgb.avif", heif_enc(tiny_png, {"-A"}));
  heif_seed("grey-10-bit.heic", heif_enc(png({w, h, 0, 16, false, {}}, samples16(1))));
  heif_seed("rgb-10-bit.avif", heif_enc(png({w, h, 2, 16, false, {}}, samples16(3)), {"-A", "-p", "chroma=422"}));
  heif_seed("alpha-thumbnail.heic", heif_enc(png({w, h, 6, 8, false, {}}, rgba), {"-t", "8"}));
  // 17 by 13 pixels, so neither side divides evenly by two, as halved colour planes would like.
  heif_seed("odd-size.heic", heif_enc(png_rgb(quadrants(w + 1, h + 1, colours))));
  // The output size must match the layout of the tiles: two side by side make 32 by 12, and the
  // two stacked ones in the next seed make 16 by 24.
  heif_seed("grid.heic", as_grid(heif_enc_many({tiny_png, tiny_png}), 1, 2, 2 * w, h));
  heif_seed("grid.avif", as_grid(heif_enc_many({tiny_png, tiny_png}, {"-A"}), 2, 1, w, 2 * h));
  heif_seed("turned-mirrored-exif.heic", exiftool_write(with_transform(heif_enc(png_rgb(flat), {"-q", "10"}), 1, 1),
                                                        {"-Orientation#=3", "-DateTimeOriginal=2024:03:15 10:20:30"}));
  heif_seed("exif.avif", heif_enc(with_exif(jpeg(flat, JpegKind::Rgb, 50), tags), {"-A", "-q", "10"}));
  return ok;
}

}  // namespace
}  // namespace tavimoro

// Exits with 2 for wrong usage, 1 when the folder or any attempted seed fails, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_fuzz_seeds FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Tests the error code and not the return value, which is also false when the folder already
  // exists, as it does on a repeated run.
  if (error) {
    std::fprintf(stderr, "make_fuzz_seeds: could not create %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  return tavimoro::write_seeds(folder) ? 0 : 1;
}
