#include "window/cursors.h"

#include <algorithm>
#include <cmath>

namespace tavimoro {
namespace {

struct Capsule {
  float ax, ay, bx, by, radius;
};

// Signed distance to a segment with rounded ends: negative inside.
float capsule_distance(const Capsule& c, float x, float y) {
  const float px = x - c.ax;
  const float py = y - c.ay;
  const float dx = c.bx - c.ax;
  const float dy = c.by - c.ay;
  const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - t * dx, py - t * dy) - c.radius;
}

float rounded_box_distance(float cx, float cy, float half_w, float half_h, float radius, float x, float y) {
  const float qx = std::abs(x - cx) - half_w + radius;
  const float qy = std::abs(y - cy) - half_h + radius;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Four fingers spread a little, the thumb out to the side, on a rounded palm.
float hand_distance(float x, float y) {
  static constexpr Capsule PARTS[] = {
      {10.6f, 17.0f, 9.6f, 6.6f, 2.35f},   // index
      {15.1f, 16.0f, 15.1f, 4.2f, 2.35f},  // middle
      {19.6f, 16.0f, 20.3f, 5.3f, 2.35f},  // ring
      {23.8f, 17.5f, 25.3f, 9.6f, 2.2f},   // little
      {10.5f, 23.0f, 4.4f, 16.2f, 2.35f},  // thumb
  };
  float d = rounded_box_distance(17.0f, 21.6f, 8.3f, 6.4f, 4.0f, x, y);
  for (const Capsule& part : PARTS) d = std::min(d, capsule_distance(part, x, y));
  return d;
}

constexpr float OUTLINE = 1.25f;

}  // namespace

CursorImage open_hand_image(float scale) {
  // Drawn for the pixel size, not stretched: the shape is sampled in points at every pixel's centre.
  const int side = static_cast<int>(std::lround(32 * scale));
  CursorImage image{side, side, static_cast<int>(std::lround(16 * scale)), static_cast<int>(std::lround(17 * scale)),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(side * side * 4))};
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      // In pixels, so the smoothing below stays one pixel wide.
      const float d = hand_distance((column + 0.5f) / scale, (row + 0.5f) / scale) * scale;
      // One pixel of smoothing at both edges: the outline's and the white fill's.
      const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      const float fill = std::clamp(0.5f - (d + OUTLINE * scale), 0.0f, 1.0f);
      std::uint8_t* pixel = &image.rgba[static_cast<std::size_t>((row * image.width + column) * 4)];
      const auto grey = static_cast<std::uint8_t>(std::lround(255 * fill));
      pixel[0] = pixel[1] = pixel[2] = grey;
      pixel[3] = static_cast<std::uint8_t>(std::lround(255 * cover));
    }
  }
  return image;
}

namespace {

SDL_Cursor* make_open_hand(float scale) {
  CursorImage hand = open_hand_image(scale);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(hand.rgba.data(), hand.width, hand.height, 32,
                                                            hand.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hand.hot_x, hand.hot_y);  // SDL copies the pixels
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

Cursors::Cursors(float scale) {
  cursors_[ImGuiMouseCursor_Arrow] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  cursors_[ImGuiMouseCursor_TextInput] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
  cursors_[ImGuiMouseCursor_ResizeAll] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
  cursors_[ImGuiMouseCursor_ResizeNS] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
  cursors_[ImGuiMouseCursor_ResizeEW] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
  cursors_[ImGuiMouseCursor_ResizeNESW] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
  cursors_[ImGuiMouseCursor_ResizeNWSE] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
  cursors_[ImGuiMouseCursor_Hand] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  cursors_[ImGuiMouseCursor_NotAllowed] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
  cursors_[Grab] = make_open_hand(scale);
  // A display without colour cursors still gets a hand.
  if (cursors_[Grab] == nullptr) cursors_[Grab] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
}

Cursors::~Cursors() {
  for (SDL_Cursor* cursor : cursors_) {
    if (cursor != nullptr) SDL_FreeCursor(cursor);
  }
}

void Cursors::show(int cursor) {
  if (cursor == shown_) return;
  shown_ = cursor;
  if (cursor == ImGuiMouseCursor_None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_Cursor* shape = cursor >= 0 && cursor <= Grab ? cursors_[static_cast<std::size_t>(cursor)] : nullptr;
  SDL_SetCursor(shape != nullptr ? shape : cursors_[ImGuiMouseCursor_Arrow]);
  SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace tavimoro
