/*
 * Picks file drops and the Ctrl+O, Ctrl+S and Ctrl+P shortcuts out of the SDL event stream and
 * queues them in the frame's input, with two flags that carry an unfinished drop from one call to
 * the next.
 */
#include "window/input.h"

#include "tavimoro/utf8.h"

namespace tavimoro {

bool InputCollector::take(const SDL_Event& event, FrameInput& input) {
  switch (event.type) {
    case SDL_DROPBEGIN:
      in_drop_ = true;
      drop_has_item_ = false;
      return false;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
      // Only a drop's first item counts, even when its events spread over several frames.
      if (!drop_has_item_) {
        DroppedItem item;
        // Dropped text still queues an item, with its path left unset.
        if (event.type == SDL_DROPFILE && event.drop.file != nullptr) item.path = utf8_path(event.drop.file);
        input.drops.push_back(std::move(item));
        // Outside a begin and complete pair this stays false, so a lone item does not block the
        // one after it.
        drop_has_item_ = in_drop_;
      }
      // SDL2 leaves the string to the receiver, so ignored items are freed too.
      SDL_free(event.drop.file);
      return false;
    }
    case SDL_DROPCOMPLETE:
      // Something was dropped that came with neither a file nor text.
      if (in_drop_ && !drop_has_item_) input.drops.push_back(DroppedItem{});
      in_drop_ = false;
      drop_has_item_ = false;
      return false;
    case SDL_KEYDOWN: {
      const SDL_Keymod mods = static_cast<SDL_Keymod>(event.key.keysym.mod);
      const bool command = (mods & KMOD_CTRL) != 0 && (mods & (KMOD_ALT | KMOD_SHIFT)) == 0;
      if (!command) return false;
      const SDL_Keycode key = event.key.keysym.sym;
      if (key != SDLK_o && key != SDLK_s && key != SDLK_p) return false;
      // A held key is still swallowed but queues its shortcut only once.
      if (event.key.repeat == 0) {
        input.shortcuts.push_back(key == SDLK_o   ? Shortcut::OpenPhoto
                                  : key == SDLK_s ? Shortcut::SaveOnline
                                                  : Shortcut::SaveSheetPdf);
      }
      return true;
    }
    case SDL_KEYUP: {
      const SDL_Keycode key = event.key.keysym.sym;
      return (event.key.keysym.mod & KMOD_CTRL) != 0 && (key == SDLK_o || key == SDLK_s || key == SDLK_p);
    }
    default: return false;
  }
}

}  // namespace tavimoro
