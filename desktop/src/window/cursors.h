#pragma once
// The pointer shapes: the toolkit's, and the open hand over a photo handle.
#include <SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tavimoro {

// The open hand, drawn by the program itself: SDL's system cursors have none.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hot_x = 0;  // the point the pointer stands for
  int hot_y = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};
// `scale` pixels per point: 32 points square, like the system's pointers at that scale.
CursorImage open_hand_image(float scale);

class Cursors {
 public:
  static constexpr int Grab = ImGuiMouseCursor_COUNT;

  explicit Cursors(float scale);
  ~Cursors();
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;

  // An ImGuiMouseCursor value or Grab; sets the shape only when it changes.
  void show(int cursor);

 private:
  std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT + 1> cursors_{};
  int shown_ = -2;
};

}  // namespace tavimoro
