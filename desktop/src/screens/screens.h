#pragma once
// Every screen and card: free functions that read the state, draw with the GUI toolkit and put what
// the user asked for into ui.intents. None of them does I/O or changes the state.
#include "model/state.h"
#include "screens/ui.h"

namespace tavimoro {

// Whole window, the first moments after start.
void draw_splash(const AppState& state, Ui& ui);

// No photo, or one being opened: the open card and the tips card.
void draw_start_screen(const AppState& state, Ui& ui);

// The heading and the nine tips; the start screen's second card and the Tips window.
void draw_tips(const AppState& state, Ui& ui);

// The strip at the top: settings menu and spec picker.
void draw_header(const AppState& state, Ui& ui);

// The photo with its handles on the left, the column of cards on the right.
void draw_photo_editor(const AppState& state, Ui& ui);
// The finished photo at most `photo_height` tall; returns the height it was shown at (0 for none).
float draw_finished_card(const AppState& state, Ui& ui, float photo_height);
// The list of findings takes at least `list_height`, so that a list a few lines longer or shorter
// does not move the cards below; returns the list's height.
float draw_check_panel(const AppState& state, Ui& ui, float list_height = 0);
// Returns the bottom of the print sheet's save buttons, in screen pixels.
float draw_output_panel(const AppState& state, Ui& ui);
void draw_notes_card(const AppState& state, Ui& ui);

// The Tips, About and Licences windows that are open.
void draw_info_windows(const AppState& state, Ui& ui);

// Over everything while something is dragged over the window.
void draw_drop_overlay(const AppState& state, Ui& ui);

// The status toast, while there is one: its size when it may be at most `max_width` wide, and the
// toast itself, with its bottom edge and middle where `place` has them.
WindowSize toast_size(const AppState& state, const Ui& ui, float max_width);
void draw_toast(const AppState& state, Ui& ui, const WindowRect& place, float max_width);

}  // namespace tavimoro
