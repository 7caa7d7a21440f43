#pragma once
// A rectangle of the window in pixels, right and bottom exclusive: what a screen hands back about where
// it drew something, for the things that float over it.
namespace tavimoro {

struct WindowSize {
  float width = 0;
  float height = 0;
};

struct WindowRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool overlaps(const WindowRect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  WindowRect grown(float by) const { return WindowRect{left - by, top - by, right + by, bottom + by}; }
};

}  // namespace tavimoro
