#include "tavimoro/photo_load.h"
#include "tavimoro/numeric.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <condition_variable>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu_features.h"
#include "photo_load/decode/decode.h"
#include "photo_load/exif.h"
#include "photo_load/pixels.h"
#include <webp/decode.h>
#if (defined(__SSE2__) || defined(_M_X64)) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#include "tavimoro/face.h"
#include "tavimoro/resize.h"

namespace tavimoro {
namespace {

enum class Format { Jpeg, Png, Gif, Webp, Tiff, Bmp, Heif, Unknown };

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

Format recognise(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, 0, "\xFF\xD8\xFF")) return Format::Jpeg;
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1A\n")) return Format::Png;
  if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return Format::Gif;
  if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return Format::Webp;
  if (starts_with(bytes, 0, std::string_view("II*\0", 4)) || starts_with(bytes, 0, std::string_view("MM\0*", 4)))
    return Format::Tiff;
  if (starts_with(bytes, 0, "BM")) return Format::Bmp;
  if (starts_with(bytes, 4, "ftyp")) {
    for (const char* brand :
         {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "avif", "avis"})
      if (starts_with(bytes, 8, brand)) return Format::Heif;
  }
  return Format::Unknown;
}

decode::Decoded decode(Format format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case Format::Jpeg: return decode::decode_jpeg(bytes);
    case Format::Png: return decode::decode_png(bytes);
    case Format::Gif: return decode::decode_gif(bytes);
    case Format::Webp: return decode::decode_webp(bytes);
    case Format::Tiff: return decode::decode_tiff(bytes);
    case Format::Bmp: return decode::decode_bmp(bytes);
    case Format::Heif: return decode::decode_heif(bytes);
    case Format::Unknown: break;
  }
  return std::unexpected(std::string("the image format is not recognised"));
}

bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

void swap_pixels(std::uint8_t* a, std::uint8_t* b) {
  std::swap(a[0], b[0]);
  std::swap(a[1], b[1]);
  std::swap(a[2], b[2]);
}

// Orientations 2, 3 and 4 keep the sides and are done where the pixels lie.
void flip_in_place(RgbImage& image, int orientation) {
  const std::uint32_t w = image.width, h = image.height;
  if (orientation == 2) {
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* row = image.row(y);
      for (std::uint32_t x = 0; x < w / 2; ++x) swap_pixels(row + std::size_t{x} * 3, row + std::size_t{w - 1 - x} * 3);
    }
  } else if (orientation == 3) {
    const std::size_t count = std::size_t{w} * h;
    std::uint8_t* p = image.pixels.data();
    for (std::size_t i = 0; i < count / 2; ++i) swap_pixels(p + i * 3, p + (count - 1 - i) * 3);
  } else if (orientation == 4) {
    for (std::uint32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(image.row(y), image.row(y) + std::size_t{w} * 3, image.row(h - 1 - y));
  }
}

// Orientations 5 to 8 swap the sides, so they need a second image. Along an upright row the source
// walks down or up one stored column; the work goes in square tiles so that the rows it touches stay
// in cache.
RgbImage turned(const RgbImage& source, int orientation) {
  const std::uint32_t w = source.width, h = source.height;
  const auto stride = static_cast<std::ptrdiff_t>(std::size_t{w} * 3);
  const bool upwards = orientation == 6 || orientation == 7;     // upright x runs up the stored rows
  const bool from_right = orientation == 7 || orientation == 8;  // upright y runs leftwards in a stored row
  const std::ptrdiff_t step = upwards ? -stride : stride;
  const std::uint8_t* pixels = source.pixels.data();
  RgbImage result(h, w);
  constexpr std::uint32_t TILE = 64;
  for (std::uint32_t ty = 0; ty < w; ty += TILE) {
    for (std::uint32_t tx = 0; tx < h; tx += TILE) {
      const std::uint32_t x_end = std::min(tx + TILE, h);
      for (std::uint32_t y = ty; y < std::min(ty + TILE, w); ++y) {
        // Upright (tx, y) is stored column sx, row sy.
        const std::uint32_t sx = from_right ? w - 1 - y : y;
        const std::uint32_t sy = upwards ? h - 1 - tx : tx;
        // An offset rather than a pointer: after the last pixel it steps outside the image.
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sy) * stride + static_cast<std::ptrdiff_t>(sx) * 3;
        std::uint8_t* out = result.row(y) + std::size_t{tx} * 3;
        for (std::uint32_t x = tx; x < x_end; ++x, out += 3, at += step) std::memcpy(out, pixels + at, 3);
      }
    }
  }
  return result;
}

#if (defined(__SSE2__) || defined(_M_X64)) && defined(__GNUC__) && defined(__x86_64__)
#define TAVIMORO_LOAD_AVX2 1
// The quarter turn's runs for stored columns [0, columns) and the first count / 4 * 4 pixels of each
// run, four columns by four pixels a step: four stored rows are read sixteen bytes at a time, their
// pixels spread to words, the words transposed, and each column's four pixels written as twelve
// bytes. The run's pixels come from the rows downwards when `rising`, else upwards from the last;
// columns + 2 stored pixels must exist in every row. Returns how many pixels of each run it did.
// Four stored pixels from sixteen bytes, one to a word.
[[gnu::target("avx2")]] inline __m128i four_pixels(const std::uint8_t* at) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                          _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// Four pixels, one to a word, as twelve bytes.
[[gnu::target("avx2")]] inline void put_pixels(__m128i pixels, std::uint8_t* to) {
  const __m128i bytes = _mm_shuffle_epi8(pixels, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
  const int last = _mm_extract_epi32(bytes, 2);
  std::memcpy(to + 8, &last, 4);
}

[[gnu::target("avx2")]] std::uint32_t place_runs_avx2(const std::uint8_t* rows, std::size_t stride, std::uint32_t count,
                                                      bool rising, std::uint32_t columns, std::uint8_t* out,
                                                      std::ptrdiff_t across) {
  const std::uint32_t done = count / 4 * 4;
  const std::size_t last = std::size_t{count - 1} * stride;
  const std::ptrdiff_t step = rising ? static_cast<std::ptrdiff_t>(stride) : -static_cast<std::ptrdiff_t>(stride);
  for (std::uint32_t sx = 0; sx + 4 <= columns; sx += 4) {
    std::uint8_t* to = out + static_cast<std::ptrdiff_t>(sx) * across;
    const std::uint8_t* from = rows + (rising ? 0 : last) + std::size_t{sx} * 3;
    for (std::uint32_t i = 0; i < done; i += 4, to += 12, from += 4 * step) {
      const __m128i a = four_pixels(from), b = four_pixels(from + step), c = four_pixels(from + 2 * step),
                    d = four_pixels(from + 3 * step);
      const __m128i ab_low = _mm_unpacklo_epi32(a, b), cd_low = _mm_unpacklo_epi32(c, d);
      const __m128i ab_high = _mm_unpackhi_epi32(a, b), cd_high = _mm_unpackhi_epi32(c, d);
      put_pixels(_mm_unpacklo_epi64(ab_low, cd_low), to);
      put_pixels(_mm_unpackhi_epi64(ab_low, cd_low), to + across);
      put_pixels(_mm_unpacklo_epi64(ab_high, cd_high), to + 2 * across);
      put_pixels(_mm_unpackhi_epi64(ab_high, cd_high), to + 3 * across);
    }
  }
  return done;
}
#endif

// Puts stored rows [first, first + count) of a stored image of w x h, held one after the other from
// `rows` on, where they belong in the upright image, for any orientation: the upright byte offset of
// stored pixel (sx, sy) is base + sx * across + sy * down.
void place_rows(const std::uint8_t* rows, std::uint32_t first, std::uint32_t count, std::uint32_t w, std::uint32_t h,
                int orientation, RgbImage& upright) {
  const auto W = static_cast<std::ptrdiff_t>(w), H = static_cast<std::ptrdiff_t>(h);
  std::ptrdiff_t base = 0, across = 3, down = W * 3;
  switch (orientation) {
    case 2: base = (W - 1) * 3, across = -3, down = W * 3; break;
    case 3: base = ((H - 1) * W + W - 1) * 3, across = -3, down = -W * 3; break;
    case 4: base = (H - 1) * W * 3, across = 3, down = -W * 3; break;
    case 5: base = 0, across = H * 3, down = 3; break;
    case 6: base = (H - 1) * 3, across = H * 3, down = -3; break;
    case 7: base = ((W - 1) * H + H - 1) * 3, across = -H * 3, down = -3; break;
    case 8: base = (W - 1) * H * 3, across = -H * 3, down = 3; break;
    default: break;
  }
  const std::size_t stride = std::size_t{w} * 3;
  std::uint8_t* const out = upright.pixels.data() + base + static_cast<std::ptrdiff_t>(first) * down;
  if (swaps_sides(orientation)) {
    // The rows of the batch lie side by side in every upright row: one run per stored column, written
    // in rising order of address (when upright x runs against the stored rows, from the last row
    // up), which is several times faster than writing it downwards.
    const bool rising = down > 0;
    const std::ptrdiff_t start = rising ? 0 : static_cast<std::ptrdiff_t>(count - 1) * down;
    const std::ptrdiff_t next_row = rising ? static_cast<std::ptrdiff_t>(stride) : -static_cast<std::ptrdiff_t>(stride);
    // Columns the vector form does in blocks of four, each of which reads two pixels beyond.
    std::uint32_t vector_columns = 0, vector_rows = 0;
#if TAVIMORO_LOAD_AVX2
    if (w >= 6 && count >= 4 && has_avx2()) {
      vector_columns = (w - 2) / 4 * 4;
      vector_rows = place_runs_avx2(rows, stride, count, rising, vector_columns, out + start, across);
    }
#endif
    for (std::uint32_t sx = 0; sx < w; ++sx) {
      const std::uint32_t skip = sx < vector_columns ? vector_rows : 0;
      std::uint8_t* to = out + static_cast<std::ptrdiff_t>(sx) * across + start + std::ptrdiff_t{skip} * 3;
      const std::uint8_t* from = rows + std::size_t{sx} * 3 + (rising ? 0 : std::size_t{count - 1} * stride) +
                                 static_cast<std::ptrdiff_t>(skip) * next_row;
      // Four bytes a pixel, the fourth overwritten by the next one; the run's last pixel takes three,
      // and so does the last column, whose fourth byte may lie past the rows.
      std::uint32_t r = skip;
      for (const std::uint32_t wide = sx + 1 < w ? count : 1; r + 1 < wide; ++r, to += 3, from += next_row) {
        std::uint32_t word;
        std::memcpy(&word, from, 4);
        std::memcpy(to, &word, 4);
      }
      for (; r < count; ++r, to += 3, from += next_row) std::memcpy(to, from, 3);
    }
  } else {
    for (std::uint32_t r = 0; r < count; ++r) {
      std::uint8_t* to = out + static_cast<std::ptrdiff_t>(r) * down;
      const std::uint8_t* from = rows + std::size_t{r} * stride;
      for (std::uint32_t sx = 0; sx < w; ++sx, to += across, from += 3) std::memcpy(to, from, 3);
    }
  }
}

// Decoded rows go straight to their upright place: rows of orientations 1 and 4 are written where
// they end up, the others go through a strip of rows that is placed once it is full.
class UprightSink final : public decode::RowSink {
 public:
  UprightSink(RgbImage& upright, std::uint32_t stored_width, std::uint32_t stored_height, int orientation)
      : upright_(upright), width_(stored_width), height_(stored_height), orientation_(orientation) {
    if (orientation_ != 1 && orientation_ != 4) strip_.resize(std::size_t{STRIP} * width_ * 3);
  }

  std::uint8_t* row(std::uint32_t y) override {
    if (orientation_ == 1) return upright_.row(y);
    if (orientation_ == 4) return upright_.row(height_ - 1 - y);
    return strip_.data() + std::size_t{y % STRIP} * width_ * 3;
  }

  void rows_done(std::uint32_t first, std::uint32_t count) override {
    if (strip_.empty()) return;
    const std::uint32_t end = first + count;
    if (end % STRIP != 0 && end != height_) return;
    // The strip holds rows from a multiple of its length on, in order.
    const std::uint32_t start = end - ((end - 1) % STRIP + 1);
    place_rows(strip_.data(), start, end - start, width_, height_, orientation_, upright_);
  }

 private:
  // Rows placed at once: long enough runs in each upright row, few enough to stay in cache.
  static constexpr std::uint32_t STRIP = 64;
  RgbImage& upright_;
  std::uint32_t width_;
  std::uint32_t height_;
  int orientation_;
  std::vector<std::uint8_t> strip_;
};

// How far the decoding has come, for those who wait on other threads.
class Progress {
 public:
  void report(std::uint32_t rows) {
    {
      std::lock_guard lock(mutex_);
      rows_ = rows;
    }
    changed_.notify_all();
  }

  // The decoding has ended, well or not; no more rows come.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  // Waits until the top `rows` rows are decoded; false when the decoding ended without them.
  bool wait_for(std::uint32_t rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return rows_ >= rows || finished_; });
    return rows_ >= rows;
  }

  // Waits until more than `seen` rows are decoded or the decoding has ended; the rows decoded then.
  std::uint32_t wait_beyond(std::uint32_t seen, bool& finished) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return rows_ > seen || finished_; });
    finished = finished_;
    return rows_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t rows_ = 0;
  bool finished_ = false;
};

// Lets those who wait on a Progress go when the decoding ends, however it ends.
struct FinishOnExit {
  Progress& progress;
  ~FinishOnExit() { progress.finish(); }
};

// Rows into an upright image that is reduced for the face search as they arrive: on the decoding
// thread itself, or by a follower on another thread that waits for the progress reported.
class FollowedSink final : public decode::RowSink {
 public:
  FollowedSink(UprightSink& upright, GrayReduction* inline_gray, Progress* progress)
      : upright_(upright), gray_(inline_gray), progress_(progress) {}

  std::uint8_t* row(std::uint32_t y) override { return upright_.row(y); }

  void rows_done(std::uint32_t first, std::uint32_t count) override {
    upright_.rows_done(first, count);
    if (gray_ != nullptr) gray_->advance(first + count);
    // The follower is woken every REPORT_ROWS rows: waking it for every batch costs more than it
    // saves on a busy machine.
    const std::uint32_t done = first + count;
    if (progress_ != nullptr && (done - reported_ >= REPORT_ROWS || done == height_)) {
      progress_->report(done);
      reported_ = done;
    }
  }

  void set_height(std::uint32_t height) { height_ = height; }

 private:
  static constexpr std::uint32_t REPORT_ROWS = 256;
  UprightSink& upright_;
  GrayReduction* gray_;
  Progress* progress_;
  std::uint32_t height_ = 0;
  std::uint32_t reported_ = 0;
};

// The face search's reduction of an upright image whose rows will arrive from the top; none when
// the image is small enough to be searched as it is.
std::unique_ptr<GrayReduction> face_reduction(const RgbImage& image) {
  const DetectionPlan plan = plan_detection(image.width, image.height);
  if (!(plan.factor < 1.0f)) return nullptr;
  return std::make_unique<GrayReduction>(image, plan.width, plan.height);
}

// The box of s = sqrt(40 / megapixels) on each side, then the largest size of the photo's own
// aspect ratio that fits in it.
std::pair<std::uint32_t, std::uint32_t> capped_size(std::uint32_t width, std::uint32_t height) {
  const float megapixels = static_cast<float>(std::uint64_t{width} * height) / 1'000'000.0f;
  if (!(megapixels > MAX_PHOTO_MEGAPIXELS)) return {width, height};
  const float scale = std::sqrt(MAX_PHOTO_MEGAPIXELS / megapixels);
  const auto box_side = [scale](std::uint32_t side) {
    return saturate_cast<std::uint32_t>(std::floor(static_cast<float>(side) * scale));
  };
  const double ratio =
      std::min(static_cast<double>(box_side(width)) / width, static_cast<double>(box_side(height)) / height);
  const auto side = [ratio](std::uint32_t original) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(original * ratio)));
  };
  return {side(width), side(height)};
}

using Result = std::expected<LoadedPhoto, LoadError>;

// Built in place: moving a LoadError into the result trips a false warning of GCC 12.
Result unreadable(std::string message) { return Result(std::unexpect, LoadError::Unreadable{std::move(message)}); }

// A capped photo is decoded into a ring of stored rows and resized as they arrive: the output rows
// the ring's rows allow are made and the rows behind them overwritten, so the whole stored image
// never exists. On one thread the decoder's own thread makes them after each batch of rows; on
// more, bands of output rows wait on the other threads for the rows they read while the decoder
// waits for the lowest unfinished band before it overwrites rows that band still reads.
// Output rows per band, and the quarter-turned rows placed at once: long runs in each upright row.
constexpr std::uint32_t CAP_BAND_ROWS = 64;
// Rows the decoder hands out in one batch, and some room to spare.
constexpr std::uint32_t RING_SLACK = 32;

// Where the rows of the resize in stored order go: straight into the upright image, or for a quarter
// turn through a strip of rows placed once it is full.
struct CapTarget {
  const TriangleResize& resize;
  RgbImage& image;
  int orientation;
  std::uint32_t resized_width;
  std::uint32_t resized_height;

  // Output rows [first, end) of the resize, read from the ring.
  void make(const std::vector<std::uint8_t>& ring, std::uint32_t slots, std::uint32_t first, std::uint32_t end,
            std::vector<std::uint8_t>& strip) const {
    if (orientation == 1) {
      resize.rows_from_ring(ring.data(), slots, first, end - first, image.row(first));
      return;
    }
    strip.resize(std::size_t{end - first} * resized_width * 3);
    resize.rows_from_ring(ring.data(), slots, first, end - first, strip.data());
    place_rows(strip.data(), first, end - first, resized_width, resized_height, orientation, image);
  }
};

// The one-thread form: output rows are made in bands as soon as their rows are in the ring.
class StreamingCapSink final : public decode::RowSink {
 public:
  StreamingCapSink(const CapTarget& target, std::uint32_t stored_width, GrayReduction* gray)
      : target_(target),
        slots_(target.resize.widest_taps() + RING_SLACK),
        stride_(std::size_t{stored_width} * 3),
        ring_(std::size_t{slots_} * stride_),
        gray_(gray) {}

  std::uint8_t* row(std::uint32_t y) override { return ring_.data() + std::size_t{y % slots_} * stride_; }

  void rows_done(std::uint32_t first, std::uint32_t count) override {
    const std::uint32_t decoded = first + count;
    const std::uint32_t height = target_.resized_height;
    while (next_ < height) {
      // The band ends at the first row the ring cannot make yet, or after CAP_BAND_ROWS rows.
      std::uint32_t end = next_;
      while (end < height && end - next_ < CAP_BAND_ROWS && target_.resize.source_rows_for_row(end) <= decoded) ++end;
      if (end == next_) break;
      target_.make(ring_, slots_, next_, end, strip_);
      next_ = end;
      if (gray_ != nullptr) gray_->advance(next_);
    }
  }

 private:
  const CapTarget& target_;
  std::uint32_t slots_;
  std::size_t stride_;
  std::vector<std::uint8_t> ring_;
  std::vector<std::uint8_t> strip_;
  GrayReduction* gray_;
  std::uint32_t next_ = 0;
};

// The form on several threads: the decoder's rows go into the ring as far as the lowest band still
// open lets them; bands are taken in order by every thread once its rows are decoded. The decoder
// takes one too while it waits for room, so that on few threads it never sits idle.
class BandedCapFlow final : public decode::RowSink {
 public:
  BandedCapFlow(const CapTarget& target, std::uint32_t stored_width, std::uint32_t bands, unsigned threads,
                GrayReduction* gray)
      : target_(target),
        bands_(bands),
        stride_(std::size_t{stored_width} * 3),
        done_(bands, false),
        gray_(gray),
        strips_(threads) {
    std::uint32_t span = 0;
    for (std::uint32_t band = 0; band < bands; ++band) {
      const auto [first, end] = rows_of(band);
      span = std::max(span, target.resize.source_rows_for_row(end - 1) - target.resize.first_source_row(first));
    }
    // Every thread may hold a band while the decoder fills the rows of the next.
    slots_ = (threads + 1) * span + RING_SLACK;
    ring_.resize(std::size_t{slots_} * stride_);
  }

  // The decoder's side. Row y takes the slot of row y - slots, which the lowest open band and those
  // after it no longer read once y is below its first row plus the ring's length.
  std::uint8_t* row(std::uint32_t y) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopped_) {
        // A band failed: the rest of the decode goes nowhere, and no band reads it.
        spare_.resize(stride_ * RING_SLACK);
        return spare_.data() + std::size_t{y % RING_SLACK} * stride_;
      }
      if (lowest_open_ == bands_ || y < low_water() + slots_) return ring_.data() + std::size_t{y % slots_} * stride_;
      if (next_band_ < bands_ && needed_by(next_band_) <= decoded_) {
        const std::uint32_t band = next_band_++;
        lock.unlock();
        make_band(band, decoder_slot_);
        lock.lock();
        continue;
      }
      changed_.wait(lock);
    }
  }

  void rows_done(std::uint32_t first, std::uint32_t count) override {
    {
      std::lock_guard lock(mutex_);
      decoded_ = first + count;
    }
    changed_.notify_all();
  }

  // The decoding has ended, well or not.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }

  void set_decoder_slot(unsigned slot) { decoder_slot_ = slot; }

  // A thread's side: takes the bands in order until none is left or the decoding ended without the
  // rows of the next one.
  void run_bands(unsigned slot) {
    for (;;) {
      std::uint32_t band = 0;
      {
        std::unique_lock lock(mutex_);
        if (next_band_ == bands_ || stopped_) return;
        band = next_band_++;
        const std::uint32_t needed = needed_by(band);
        changed_.wait(lock, [&] { return decoded_ >= needed || finished_ || stopped_; });
        if (decoded_ < needed || stopped_) return;
      }
      make_band(band, slot);
    }
  }

 private:
  std::pair<std::uint32_t, std::uint32_t> rows_of(std::uint32_t band) const {
    const std::uint32_t height = target_.resized_height;
    return {static_cast<std::uint32_t>(std::uint64_t{height} * band / bands_),
            static_cast<std::uint32_t>(std::uint64_t{height} * (band + 1) / bands_)};
  }

  std::uint32_t needed_by(std::uint32_t band) const {
    return target_.resize.source_rows_for_row(rows_of(band).second - 1);
  }

  std::uint32_t low_water() const { return target_.resize.first_source_row(rows_of(lowest_open_).first); }

  // Makes a band whose rows are decoded and records it; one thread at a time then takes the grey
  // rows that the bands done from the top allow (the rest is left to the end).
  void make_band(std::uint32_t band, unsigned slot) {
    const auto [first, end] = rows_of(band);
    try {
      target_.make(ring_, slots_, first, end, strips_[slot]);
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        stopped_ = true;
      }
      changed_.notify_all();
      throw;
    }
    {
      std::lock_guard lock(mutex_);
      done_[band] = true;
      while (lowest_open_ < bands_ && done_[lowest_open_]) ++lowest_open_;
      prefix_.store(lowest_open_ == bands_ ? target_.resized_height : rows_of(lowest_open_).first);
    }
    changed_.notify_all();
    if (gray_ == nullptr) return;
    if (std::unique_lock turn(gray_turn_, std::try_to_lock); turn) gray_->advance(prefix_.load());
  }

  const CapTarget& target_;
  std::uint32_t bands_;
  std::size_t stride_;
  std::uint32_t slots_ = 0;
  std::vector<std::uint8_t> ring_;
  std::vector<std::uint8_t> spare_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  std::uint32_t next_band_ = 0;
  std::uint32_t lowest_open_ = 0;
  std::uint32_t decoded_ = 0;
  bool finished_ = false;
  bool stopped_ = false;
  unsigned decoder_slot_ = 0;
  GrayReduction* gray_;
  std::mutex gray_turn_;
  std::atomic<std::uint32_t> prefix_{0};
  std::vector<std::vector<std::uint8_t>> strips_;
};

Result loaded(RgbImage image, ExifFields& exif, std::unique_ptr<GrayReduction> gray) {
  LoadedPhoto photo{std::move(image), std::move(exif.capture_date), {}};
  if (gray != nullptr && gray->done()) photo.face_gray = gray->take();
  return photo;
}

// A JPEG whose orientation and cap are known before its rows are decoded. An uncapped photo is
// decoded straight into its upright image; a capped one through a ring of rows into the resize (the
// same resize of the stored image followed by the same turn as ever, only made as the rows arrive).
// Upright, the face search's reduction is made beside it as the upright rows are done.
Result load_jpeg(decode::JpegReader& reader, ExifFields exif, Workers* given) {
  const std::uint32_t stored_width = reader.width(), stored_height = reader.height();
  const int orientation = std::max(exif.orientation, 1);
  const bool swapped = swaps_sides(orientation);
  const std::uint32_t width = swapped ? stored_height : stored_width;
  const std::uint32_t height = swapped ? stored_width : stored_height;
  const auto [final_width, final_height] = capped_size(width, height);
  // A caller that gave its Workers a stop token may cancel the decoding between batches of rows.
  const std::stop_token stop = given ? given->stop_token() : std::stop_token();

  if (final_width == width && final_height == height) {
    RgbImage image = new_photo_image(width, height);
    UprightSink upright(image, stored_width, stored_height, orientation);
    const bool too_small = std::min(width, height) < MIN_PHOTO_SIDE;
    std::unique_ptr<GrayReduction> gray = orientation == 1 && !too_small ? face_reduction(image) : nullptr;
    if (gray == nullptr || given == nullptr || given->size() == 1) {
      FollowedSink sink(upright, gray.get(), nullptr);
      if (auto failed = reader.read(sink, stop)) return unreadable(std::move(*failed));
      if (too_small) return Result(std::unexpect, LoadError::TooSmall{width, height});
      return loaded(std::move(image), exif, std::move(gray));
    }
    Progress progress;
    FollowedSink sink(upright, nullptr, &progress);
    sink.set_height(stored_height);
    std::optional<std::string> failed;
    given->run(2, [&](std::size_t index, unsigned) {
      if (index == 0) {
        const FinishOnExit finish{progress};
        failed = reader.read(sink, stop);
        return;
      }
      bool finished = false;
      for (std::uint32_t rows = 0; !finished;) {
        rows = progress.wait_beyond(rows, finished);
        gray->advance(rows);
      }
    });
    if (failed) return unreadable(std::move(*failed));
    return loaded(std::move(image), exif, std::move(gray));
  }

  std::optional<Workers> own;
  Workers& workers = given ? *given : own.emplace();
  RgbImage image = new_photo_image(final_width, final_height);
  if (orientation >= 2 && orientation <= 4) {
    // Mirrored photos are resized after the mirroring, so they wait for the whole image.
    RgbImage stored = new_photo_image(stored_width, stored_height);
    UprightSink sink(stored, stored_width, stored_height, orientation);
    if (auto failed = reader.read(sink, stop)) return unreadable(std::move(*failed));
    resize_triangle_into(stored, image, workers);
    return LoadedPhoto{std::move(image), std::move(exif.capture_date), {}};
  }

  // The resize in stored order, to the final size with its sides swapped back.
  const std::uint32_t resized_width = swapped ? final_height : final_width;
  const std::uint32_t resized_height = swapped ? final_width : final_height;
  const TriangleResize resize(stored_width, stored_height, resized_width, resized_height);
  const CapTarget target{resize, image, orientation, resized_width, resized_height};
  std::unique_ptr<GrayReduction> gray = orientation == 1 ? face_reduction(image) : nullptr;
  if (workers.size() == 1) {
    StreamingCapSink sink(target, stored_width, gray.get());
    if (auto failed = reader.read(sink, stop)) return unreadable(std::move(*failed));
    return loaded(std::move(image), exif, std::move(gray));
  }

  const std::uint32_t bands = std::max<std::uint32_t>(1, resized_height / CAP_BAND_ROWS);
  BandedCapFlow flow(target, stored_width, bands, workers.size(), gray.get());
  std::optional<std::string> failed;
  workers.run(workers.size(), [&](std::size_t index, unsigned slot) {
    if (index == 0) {
      struct Finish {
        BandedCapFlow& flow;
        ~Finish() { flow.finish(); }
      } finish{flow};
      flow.set_decoder_slot(slot);
      failed = reader.read(flow, stop);
    }
    flow.run_bands(slot);
  });
  if (failed) return unreadable(std::move(*failed));
  if (gray != nullptr) gray->advance(resized_height);
  return loaded(std::move(image), exif, std::move(gray));
}

Result load(std::span<const std::uint8_t> bytes, Workers* given) {
  const Format format = recognise(bytes);
  if (format == Format::Jpeg) {
    decode::JpegReader reader(bytes);
    if (reader.error()) return unreadable(*reader.error());
    if (reader.is_rgb()) return load_jpeg(reader, read_exif(bytes), given);
  }
  decode::Decoded decoded = decode(format, bytes);
  if (!decoded) return unreadable(std::move(decoded.error()));

  ExifFields exif;
  if (format == Format::Heif)
    exif = read_exif_block(decoded->exif);
  else if (format == Format::Jpeg || format == Format::Png || format == Format::Webp || format == Format::Tiff)
    exif = read_exif(bytes);
  // HEIF's own rotation and mirroring are applied by its decoder; the EXIF Orientation it may also
  // carry describes the same turn and must not be applied a second time.
  int orientation = std::max(exif.orientation, 1);
  if (format == Format::Tiff || format == Format::Heif) orientation = decoded->orientation;

  RgbImage stored = std::move(decoded->image);
  const bool swapped = swaps_sides(orientation);
  const std::uint32_t width = swapped ? stored.height : stored.width;
  const std::uint32_t height = swapped ? stored.width : stored.height;
  if (std::min(width, height) < MIN_PHOTO_SIDE) return Result(std::unexpect, LoadError::TooSmall{width, height});

  // At most the decoded image and one image of the final size are alive at once. A capped photo
  // that needs a quarter turn is therefore resized before it is turned: the resize of the stored
  // image to the swapped size uses the same filters, only summed in the other order.
  const auto [final_width, final_height] = capped_size(width, height);
  RgbImage image;
  if (final_width == width && final_height == height) {
    if (swapped) {
      image = turned(stored, orientation);
    } else {
      flip_in_place(stored, orientation);
      image = std::move(stored);
      // Decoders that packed wider samples into their own buffer leave spare room behind.
      if (image.pixels.capacity() != image.pixels.size()) image.pixels.shrink_to_fit();
    }
    return LoadedPhoto{std::move(image), std::move(exif.capture_date), {}};
  }
  std::optional<Workers> own;
  Workers& workers = given ? *given : own.emplace();
  if (swapped) {
    RgbImage smaller = resize_triangle(stored, final_height, final_width, workers);
    stored = RgbImage();
    image = turned(smaller, orientation);
  } else {
    flip_in_place(stored, orientation);
    image = resize_triangle(stored, final_width, final_height, workers);
  }
  return LoadedPhoto{std::move(image), std::move(exif.capture_date), {}};
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

}  // namespace

std::optional<PhotoSize> peek_photo_size(std::span<const std::uint8_t> bytes) {
  switch (recognise(bytes)) {
    case Format::Jpeg: {
      const auto header = decode::jpeg_header(bytes);
      if (!header) return std::nullopt;
      return header->size;
    }
    case Format::Tiff: return decode::tiff_size(bytes);
    case Format::Png:  // the IHDR chunk comes first
      if (bytes.size() < 24 || !starts_with(bytes, 12, "IHDR")) return std::nullopt;
      return PhotoSize{be32(bytes, 16), be32(bytes, 20)};
    case Format::Gif:  // the logical screen
      if (bytes.size() < 10) return std::nullopt;
      return PhotoSize{le16(bytes, 6), le16(bytes, 8)};
    case Format::Webp: {
      int width = 0, height = 0;
      if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return std::nullopt;
      return PhotoSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }
    case Format::Bmp: {
      if (bytes.size() < 26) return std::nullopt;
      const bool core_header = le16(bytes, 14) == 12;
      if (core_header) return PhotoSize{le16(bytes, 18), le16(bytes, 20)};
      const auto width = static_cast<std::int32_t>(le16(bytes, 18) | le16(bytes, 20) << 16);
      const auto height = static_cast<std::int32_t>(le16(bytes, 22) | le16(bytes, 24) << 16);
      if (width <= 0) return std::nullopt;
      return PhotoSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(std::llabs(std::int64_t{height}))};
    }
    case Format::Heif: {
      const auto header = decode::heif_header(bytes);
      if (!header) return std::nullopt;
      return header->size;
    }
    case Format::Unknown: break;
  }
  return std::nullopt;
}

namespace {

// The decoder's buffers, within its limit, and a capped copy of the image beside them.
std::uint64_t load_memory(PhotoSize size, std::uint64_t decoder_bytes) {
  const std::uint64_t image = decode::rgb_bytes(size.width, size.height);
  const auto capped = static_cast<std::uint64_t>(MAX_PHOTO_MEGAPIXELS * 1e6f) * 3;
  return std::min<std::uint64_t>(std::max(decoder_bytes, image), DECODE_MAX_ALLOC) + std::min(image, capped);
}

}  // namespace

std::uint64_t load_memory(PhotoSize size) { return load_memory(size, 0); }

std::optional<std::uint64_t> peek_load_memory(std::span<const std::uint8_t> bytes) {
  if (recognise(bytes) == Format::Jpeg) {
    const auto header = decode::jpeg_header(bytes);
    if (!header) return std::nullopt;
    return load_memory(header->size, header->decoder_bytes);
  }
  if (recognise(bytes) == Format::Heif) {
    const auto header = decode::heif_header(bytes);
    if (!header) return std::nullopt;
    return load_memory(header->size, header->decoder_bytes);
  }
  const auto size = peek_photo_size(bytes);
  if (!size) return std::nullopt;
  return load_memory(*size);
}

std::string LoadError::text() const {
  if (const auto* small = std::get_if<TooSmall>(&kind))
    return "photo too small (" + std::to_string(small->width) + "x" + std::to_string(small->height) + ")";
  return "not a readable photo: " + std::get<Unreadable>(kind).message;
}

std::expected<LoadedPhoto, LoadError> load_photo(std::span<const std::uint8_t> bytes) {
  try {
    return load(bytes, nullptr);
  } catch (const std::bad_alloc&) {
    return unreadable("not enough memory to decode the image");
  } catch (const std::exception& error) {
    return unreadable(error.what());
  }
}

std::expected<LoadedPhoto, LoadError> load_photo(std::span<const std::uint8_t> bytes, Workers& workers) {
  try {
    return load(bytes, &workers);
  } catch (const std::bad_alloc&) {
    return unreadable("not enough memory to decode the image");
  } catch (const std::exception& error) {
    return unreadable(error.what());
  }
}

}  // namespace tavimoro
