#pragma once
// The pointer shapes: the toolkit's, and the open hand over a photo handle.
#include <SDL.h>
#include <imgui.h>

#include <array>

namespace tavimoro {

class Cursors {
 public:
  static constexpr int Grab = ImGuiMouseCursor_COUNT;

  Cursors();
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
