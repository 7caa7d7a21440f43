#include "photo_load/pixels.h"

#include <cstddef>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavimoro {
namespace {

#if defined(__linux__)
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
// Smaller images gain too little for the split mapping the advice leaves behind.
constexpr std::size_t ADVISE_FROM = 4 * HUGE_PAGE;

// The whole huge pages inside the buffer; its first and last bytes may share pages with others.
void advise_huge_pages(std::uint8_t* data, std::size_t size) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
#endif

}  // namespace

RgbImage new_photo_image(std::uint32_t width, std::uint32_t height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  const std::size_t size = std::size_t{width} * height * 3;
#if defined(__linux__)
  if (size >= ADVISE_FROM) {
    // Reserved first, so that the advice comes before anything touches the memory.
    image.pixels.reserve(size);
    advise_huge_pages(image.pixels.data(), size);
  }
#endif
  image.pixels.resize(size);
  return image;
}

}  // namespace tavimoro
