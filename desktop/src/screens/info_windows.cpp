#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "embedded.h"
#include "i18n/translations.h"
#include "screens/screens.h"
#include "screens/widgets.h"
#include "tavimoro/version.h"

namespace tavimoro {
namespace {

constexpr ImGuiWindowFlags WINDOW_FLAGS = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse;
constexpr float ICON_MAX_SIDE = 72;

// The licences text: plain lines, Markdown-style headings, which are drawn without their marks in
// the brand colour, and Markdown tables, which a proportional font cannot line up; those are drawn as
// columns.
enum class BlockKind : std::uint8_t { Text, Heading, Table };

struct LicenceBlock {
  BlockKind kind = BlockKind::Text;
  std::string_view text;                            // the lines, without the block's last line feed
  std::vector<std::vector<std::string_view>> rows;  // a table's cells; the first row heads it
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> table_cells(std::string_view line) {
  line = trimmed(line);
  if (line.starts_with('|')) line.remove_prefix(1);
  if (line.ends_with('|')) line.remove_suffix(1);
  std::vector<std::string_view> cells;
  while (true) {
    const std::size_t bar = line.find('|');
    cells.push_back(trimmed(line.substr(0, bar)));
    if (bar == std::string_view::npos) return cells;
    line.remove_prefix(bar + 1);
  }
}

// The line under a table's head, such as |---|:--|.
bool is_rule_row(std::string_view line) { return line.find_first_not_of("|-: ") == std::string_view::npos; }

BlockKind kind_of(std::string_view line) {
  if (line.starts_with('|')) return BlockKind::Table;
  if (line.starts_with('#')) return BlockKind::Heading;
  return BlockKind::Text;
}

std::vector<LicenceBlock> split_blocks(std::string_view text) {
  std::vector<LicenceBlock> blocks;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    const BlockKind kind = kind_of(line);
    if (kind == BlockKind::Heading) {
      blocks.push_back({kind, trimmed(line.substr(std::min(line.find_first_not_of('#'), line.size()))), {}});
      start = end + 1;
      // The empty line under a heading: the heading belongs to what follows it, not between.
      if (start < text.size() && text[start] == '\n') ++start;
      continue;
    }
    if (blocks.empty() || blocks.back().kind != kind) blocks.push_back({kind, text.substr(start, 0), {}});
    LicenceBlock& block = blocks.back();
    const auto block_start = static_cast<std::size_t>(block.text.data() - text.data());
    block.text = text.substr(block_start, end - block_start);
    if (kind == BlockKind::Table && !is_rule_row(line)) block.rows.push_back(table_cells(line));
    start = end + 1;
  }
  return blocks;
}

const std::vector<LicenceBlock>& licence_blocks() {
  static const std::vector<LicenceBlock> blocks = split_blocks(embedded::licenses_text());
  return blocks;
}

void draw_table(const LicenceBlock& block, int index, const Ui& ui) {
  std::size_t columns = 0;
  for (const auto& row : block.rows) columns = std::max(columns, row.size());
  if (columns == 0) return;
  ImGui::PushID(index);
  constexpr ImGuiTableFlags FLAGS = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerH |
                                    ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_NoHostExtendX;
  if (ImGui::BeginTable("table", static_cast<int>(columns), FLAGS)) {
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
      ImGui::TableNextRow();
      const Colour colour = r == 0 ? ui.look.secondary_text : ui.look.text;
      for (std::size_t column = 0; column < block.rows[r].size(); ++column) {
        ImGui::TableSetColumnIndex(static_cast<int>(column));
        const std::string_view cell = block.rows[r][column];
        ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
        ImGui::TextUnformatted(cell.data(), cell.data() + cell.size());
        ImGui::PopStyleColor();
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopID();
}

void draw_licenses(Ui& ui) {
  ImGui::PushFont(ui.fonts.fine);
  int index = 0;
  for (const LicenceBlock& block : licence_blocks()) {
    switch (block.kind) {
      case BlockKind::Text:
        // Unwrapped on purpose: the text keeps its own line breaks, and long unwrapped text is clipped
        // line by line instead of being laid out whole every frame.
        ImGui::TextUnformatted(block.text.data(), block.text.data() + block.text.size());
        // The toolkit counts no line after a final line feed; the empty line before a table is one.
        if (block.text.ends_with('\n')) gap(ImGui::GetTextLineHeight() - ImGui::GetStyle().ItemSpacing.y);
        break;
      case BlockKind::Heading:
        ImGui::PushStyleColor(ImGuiCol_Text, ui.look.brand_blue.vec4());
        ImGui::TextUnformatted(block.text.data(), block.text.data() + block.text.size());
        ImGui::PopStyleColor();
        break;
      case BlockKind::Table: draw_table(block, index, ui); break;
    }
    ++index;
  }
  ImGui::PopFont();
}

void draw_about(const AppState& state, Ui& ui) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float name_height = ui.fonts.brand_small->FontSize + style.ItemSpacing.y + ui.fonts.body->FontSize;
  float icon_height = 0;
  if (state.icon && state.icon->width() > 0 && state.icon->height() > 0) {
    // Of the icon's own pixels at most one per screen pixel, so a small icon is not blown up.
    const float longest = static_cast<float>(std::max(state.icon->width(), state.icon->height()));
    const float shrink = std::min(1.0f, ui.px(ICON_MAX_SIDE) / longest);
    const ImVec2 size(static_cast<float>(state.icon->width()) * shrink,
                      static_cast<float>(state.icon->height()) * shrink);
    ImGui::Image(reinterpret_cast<ImTextureID>(state.icon->id()), size);
    icon_height = size.y;
    ImGui::SameLine(0, ui.px(14));
  }
  const float top = ImGui::GetCursorPosY();
  ImGui::SetCursorPosY(top + std::max(0.0f, (icon_height - name_height) / 2));
  ImGui::BeginGroup();
  text_in("Tavimoro", ui.fonts.brand_small, ui.look.brand_blue);
  // Appended: g++ 12 at -O3 takes "v" + std::string for an overlapping copy (-Wrestrict).
  text_in(std::string("v").append(VERSION), ui.fonts.body, ui.look.secondary_text);
  ImGui::EndGroup();
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), top + icon_height + style.ItemSpacing.y));
  gap(ui.px(4));
  wrapped_text_in(tr(state.lang, TextKey::AboutText), ui.fonts.body, ui.look.text);
  gap(ui.px(6));
  wrapped_text_in(ABOUT_NOTICE, ui.fonts.small, ui.look.secondary_text);
}

// Where each window first opens: the licences on the left, the tips top right, About below them,
// so that in the window's default size all three can be open side by side.
struct Place {
  ImVec2 at;
  ImVec2 pivot;  // which corner of the window `at` is
};

Place first_place(InfoWindow which, const Ui& ui) {
  const float margin = ui.px(24);
  const float below_header = ui.px(72);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  switch (which) {
    case InfoWindow::Licenses: return {ImVec2(margin, below_header), ImVec2(0, 0)};
    case InfoWindow::Tips: return {ImVec2(display.x - margin, below_header), ImVec2(1, 0)};
    case InfoWindow::About: break;
  }
  return {ImVec2(display.x - margin, display.y - margin), ImVec2(1, 1)};
}

// How a window takes its size: the tips and About follow their content's height, which changes with
// the language and the width, while the user keeps the width; the licences keep what the user gave.
enum class Sizing : std::uint8_t { FitHeight, Free };

// One floating window; `draw` fills it. The id after ### keeps the window's place when the title
// changes language.
template <class Draw>
void info_window(bool shown, InfoWindow which, std::string_view title, std::string_view id, ImVec2 size, Sizing sizing,
                 Ui& ui, Draw&& draw) {
  if (!shown) return;
  const std::string name = with_id(title, id);
  const Place place = first_place(which, ui);
  ImGui::SetNextWindowPos(place.at, ImGuiCond_FirstUseEver, place.pivot);
  if (const ImGuiWindow* previous = ImGui::FindWindowByName(name.c_str()); previous != nullptr && previous->WasActive) {
    // When the main window shrinks, or the user drags a window off an edge, it comes back inside, so
    // its title bar and close button stay in reach.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 inside(std::clamp(previous->Pos.x, 0.0f, std::max(display.x - previous->Size.x, 0.0f)),
                        std::clamp(previous->Pos.y, 0.0f, std::max(display.y - previous->Size.y, 0.0f)));
    if (inside.x != previous->Pos.x || inside.y != previous->Pos.y) ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
  }
  ImGuiWindowFlags flags = WINDOW_FLAGS;
  if (sizing == Sizing::FitHeight) {
    const ImGuiWindow* previous = ImGui::FindWindowByName(name.c_str());
    // A height of 0 makes the toolkit fit the height to the content, on every frame it is asked to.
    ImGui::SetNextWindowSize(ImVec2(previous != nullptr ? previous->SizeFull.x : size.x, 0), ImGuiCond_Always);
  } else {
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    flags |= ImGuiWindowFlags_HorizontalScrollbar;
  }
  bool open = true;
  // The card colours, so the windows belong to the look instead of the toolkit's grey.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui.look.header.vec4());
  ImGui::PushStyleColor(ImGuiCol_TitleBg, ui.look.window_background.vec4());
  ImGui::PushStyleColor(ImGuiCol_TitleBgActive, ui.look.card_border.vec4());
  ImGui::PushStyleColor(ImGuiCol_TitleBgCollapsed, ui.look.window_background.vec4());
  const bool visible = ImGui::Begin(name.c_str(), &open, flags);
  ImGui::PopStyleColor(4);
  if (visible) draw();
  ImGui::End();
  if (!open) ui.ask(intent::ShowWindow{which, false});
}

}  // namespace

void draw_info_windows(const AppState& state, Ui& ui) {
  info_window(state.show_tips, InfoWindow::Tips, tr(state.lang, TextKey::HowToTakePhoto), "tips", ui.px(520, 0),
              Sizing::FitHeight, ui, [&] { draw_tips(state, ui); });
  info_window(state.show_about, InfoWindow::About, tr(state.lang, TextKey::AboutTitle), "about", ui.px(460, 0),
              Sizing::FitHeight, ui, [&] { draw_about(state, ui); });
  if (state.show_licenses) {
    // Each opening starts at the top: a window that was not drawn in the last frame is opening now.
    const ImGuiWindow* previous = ImGui::FindWindowByName("###licenses");
    if (previous == nullptr || !previous->WasActive) ImGui::SetNextWindowScroll(ImVec2(0, 0));
  }
  info_window(state.show_licenses, InfoWindow::Licenses, tr(state.lang, TextKey::Licenses), "licenses", ui.px(620, 480),
              Sizing::Free, ui, [&] { draw_licenses(ui); });
}

}  // namespace tavimoro
