#pragma once
// The check card's rules as plain functions: what each line says and shows, and how tall the list is.
#include <imgui.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "i18n/lang.h"
#include "screens/ui.h"
#include "tavimoro/checks.h"

namespace tavimoro {

// One line of the check card.
enum class CheckIcon : std::uint8_t { Tick, Exclamation, Cross };
struct CheckLine {
  std::string_view text;
  Severity severity;
  CheckIcon icon;
};
std::vector<CheckLine> check_lines(std::span<const CheckFinding> findings, Lang lang);
Colour severity_colour(Severity severity, const Look& look);

// The height the check card's list takes for these findings at a card's inner width: the lines of
// check_lines, wrapped, each beside its icon.
float check_list_height(std::span<const CheckFinding> findings, Lang lang, ImFont* font, float inner_width,
                        float scale);

}  // namespace tavimoro
