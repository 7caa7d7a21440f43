// The header and the settings menu in whole frames of the program, clicked where a person sees the
// words: the spec picker, the languages, the looks, the feedback buttons and the three windows.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "build_settings.h"
#include "editor_screen.h"
#include "i18n/translations.h"
#include "tavimoro/version.h"

namespace tavimoro {
namespace {

using testing::EditorFixture;
using testing::ScreenText;

// The constructor draws one frame, because the helpers look for words in what was last drawn and
// click there. After changing app.state directly, a test must draw a frame before it uses them, or
// they search the old screen.
class Header : public ::testing::Test {
 protected:
  EditorFixture app;

  Header() { app.frame(); }

  std::filesystem::path settings_file() const { return app.headless.data_folder() / "settings.json"; }

  // Reads the file afresh on each call. A missing file gives an empty text, so a search in it
  // fails as it would for a setting that was not saved.
  std::string settings_text() const {
    std::ifstream in(settings_file());
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Clicks where the last frame drew `text`, the first place or with `topmost` the last (a menu is
  // drawn over the windows, whose titles may say the same); false when it is not on screen.
  bool click_text(std::string_view text, bool topmost = false) {
    // The second argument of find is the number of matches to skip: with two matches, topmost
    // skips one and takes the second. With none it skips nothing, and the failure is reported
    // below.
    const ScreenText screen;
    const int count = screen.count(text);
    const auto found = screen.find(text, topmost && count > 0 ? static_cast<std::size_t>(count - 1) : 0);
    if (!found) {
      ADD_FAILURE() << "\"" << text << "\" is not on screen";
      return false;
    }
    app.click(found->rect.centre());
    // A further frame after the click, so that the next search sees its effect, such as an opened
    // menu or new labels.
    app.frame();
    return true;
  }

  bool shown(std::string_view text) const { return ScreenText().find(text).has_value(); }

  // The heading for the languages serves as the sign that the menu is open; tests also look for
  // its absence to see that it closed. A failed ASSERT here leaves only this helper, and the test
  // runs on.
  void open_menu() {
    ASSERT_TRUE(click_text(tr(app.state.lang, TextKey::Settings)));
    ASSERT_TRUE(shown(tr(app.state.lang, TextKey::Language))) << "the settings menu did not open";
  }

  bool click_menu_item(std::string_view text) { return click_text(text, true); }

  // Opens the list by clicking the current spec's label on the closed picker, then clicks the
  // wanted entry. The id must be a known one, since the result of spec_by_id is dereferenced
  // unchecked. No frame follows the last click, so a test that looks at the screen afterwards
  // draws one first.
  void choose_spec(std::string_view id) {
    const Lang lang = app.state.lang;
    ASSERT_TRUE(click_text(spec_label(lang, *app.state.spec)));
    const PhotoSpec& wanted = *spec_by_id(id);
    // The current one shows twice while the list is open: on the closed face and in the list.
    const auto entry = ScreenText().find(spec_label(lang, wanted), wanted.id == app.state.spec->id ? 1 : 0);
    ASSERT_TRUE(entry) << "no entry for " << id;
    app.click(entry->rect.centre());
  }

  // ImGui keeps a window's record after it is closed, so finding it by name is not enough and
  // Active decides. In an id such as "###tips" the part from ### on alone identifies the window,
  // so it is found whatever language its title is in.
  ImGuiWindow* window(const char* id) const {
    ImGuiWindow* found = ImGui::FindWindowByName(id);
    return found != nullptr && found->Active ? found : nullptr;  // drawn in the last frame
  }

  // The close button of a floating window, in its title bar at the right.
  void close(const char* id) {
    const ImGuiWindow* found = window(id);
    ASSERT_NE(found, nullptr) << id << " is not open";
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize() + 2 * style.FramePadding.y;
    // Half of size less FramePadding.y is half the font size, so the point lies FramePadding.x
    // plus half a letter height in from the right edge. With a font of 16 and a padding of 8 by 4,
    // size is 24 and the point is 16 px from the right and 12 px below the top.
    const ImVec2 centre(found->Pos.x + found->Size.x - style.FramePadding.x - size / 2 + style.FramePadding.y,
                        found->Pos.y + size / 2);
    app.click(centre);
    app.frame();
  }
};

TEST_F(Header, PickerSetsPaperByCountryAndCopiesTo99AndSavesTheSpec) {
  EXPECT_TRUE(shown(tr(Lang::En, TextKey::PhotoFor)));
  EXPECT_EQ(ScreenText().find(tr(Lang::En, TextKey::PhotoFor))->colour, testing::rgb(91, 103, 133))
      << "\"Photo for\" is in the secondary text colour";
  EXPECT_EQ(ScreenText().find("Settings")->colour, testing::rgb(29, 42, 74));
  struct Case {
    const char* id;
    PaperSize paper;
  };
  // From the U.S. on down the list and back and forth between countries and none.
  const Case cases[] = {{"ca-passport", PaperSize::Photo4x6}, {"uk-passport", PaperSize::Photo10x15},
                        {"id-2x2", PaperSize::Photo4x6},      {"eu-schengen", PaperSize::Photo10x15},
                        {"id-35x45", PaperSize::Photo4x6},    {"us-passport", PaperSize::Photo4x6}};
  // Each case differs from the spec chosen before it, starting from the U.S. passport. That
  // matters, because choosing the current spec changes nothing and would leave A4 and 5 in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A4 and 5 copies are values that no case expects, so both must be overwritten by the choice
    // itself.
    app.state.paper = PaperSize::A4;
    app.state.copies = 5;
    // With the old file gone, the text found below can only come from this choice.
    std::filesystem::remove(settings_file());
    choose_spec(c.id);
    EXPECT_EQ(app.state.spec->id, c.id);
    EXPECT_EQ(app.state.paper, c.paper);
    EXPECT_EQ(app.state.copies, 99u);
    EXPECT_NE(settings_text().find(std::string("\"spec\": \"") + c.id + "\""), std::string::npos) << settings_text();
    app.frame();
    EXPECT_TRUE(shown(spec_label(Lang::En, *spec_by_id(c.id)))) << "the closed face shows the choice";
    // No case chooses cn-visa, so its label could be on screen only as an entry of an open list.
    EXPECT_FALSE(shown(spec_label(Lang::En, *spec_by_id("cn-visa")))) << "the list closed";
  }
}

// 280 px wide, or as wide as the label needs: the longest German one is not cut off.
TEST_F(Header, PickerShowsTheWholeLabelInEveryLanguage) {
  for (const Lang lang : ALL_LANGS) {
    for (const PhotoSpec& spec : all_specs()) {
      app.state.lang = lang;
      // The state holds a pointer to the spec, so the loop must run over references; the address
      // of a copy would dangle after its round.
      app.state.spec = &spec;
      app.frame();
      const std::string label = spec_label(lang, spec);
      EXPECT_TRUE(shown(label)) << label;
    }
  }
}

TEST_F(Header, ChoosingTheCurrentSpecChangesNothing) {
  app.open(300, 240, {{150, 60}, {150, 170}});
  // This frame renders the finished photo whose survival is checked after the choice.
  app.frame();
  ASSERT_TRUE(app.state.finished.has_value());
  app.state.paper = PaperSize::A4;
  app.state.copies = 5;
  choose_spec("us-passport");
  EXPECT_EQ(app.state.paper, PaperSize::A4);
  EXPECT_EQ(app.state.copies, 5u);
  EXPECT_TRUE(app.state.finished.has_value()) << "the finished photo stays";
  // No settings file existed before the choice, so its absence shows that nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // Another spec drops the finished photo at once, and the next frame renders it afresh.
  choose_spec("cn-visa");
  EXPECT_FALSE(app.state.finished.has_value());
  app.frame();
  ASSERT_TRUE(app.state.finished.has_value());
  // The key begins with the spec's id, which shows that the new photo was rendered for the new
  // spec and is not the old one brought back.
  EXPECT_TRUE(app.state.finished->key.starts_with("cn-visa|"));
}

TEST_F(Header, LanguageClickSavesEvenWhenUnchangedKeepsTheMenuOpenAndRelabels) {
  open_menu();
  // The languages in their own names, in this order.
  float last_y = 0;
  // Each name must start lower than the one before it, which checks the order without fixing any
  // positions.
  for (const char* name : {"English", "Español", "Français", "Português (Brasil)", "Deutsch"}) {
    const auto found = ScreenText().find(name);
    ASSERT_TRUE(found) << name;
    EXPECT_GT(found->rect.min.y, last_y) << name;
    last_y = found->rect.min.y;
  }

  ASSERT_TRUE(click_menu_item("Deutsch"));
  EXPECT_EQ(app.state.lang, Lang::De);
  EXPECT_NE(settings_text().find("\"lang\": \"De\""), std::string::npos) << settings_text();
  EXPECT_TRUE(shown(tr(Lang::De, TextKey::Language))) << "the menu stays open, now in German";
  EXPECT_TRUE(shown(spec_label(Lang::De, default_spec()))) << "the picker's face in German";
  EXPECT_TRUE(shown(tr(Lang::De, TextKey::PhotoFor)));
  EXPECT_FALSE(shown(spec_label(Lang::En, default_spec())));

  // The file is removed so that its return proves a second save, although the language is already
  // German.
  std::filesystem::remove(settings_file());
  ASSERT_TRUE(click_menu_item("Deutsch"));
  EXPECT_NE(settings_text().find("\"lang\": \"De\""), std::string::npos) << "the same language saved again";
  EXPECT_TRUE(shown(tr(Lang::De, TextKey::Language)));

  // The looks, the same way.
  ASSERT_TRUE(click_menu_item(tr(Lang::De, TextKey::LookDark)));
  EXPECT_EQ(app.state.theme, Theme::Dark);
  EXPECT_NE(settings_text().find("\"theme\": \"Dark\""), std::string::npos) << settings_text();
  EXPECT_EQ(app.state.applied_dark, true);
  EXPECT_TRUE(shown(tr(Lang::De, TextKey::Language))) << "the menu stays open";
  // Dark was applied just before, so going back to light shows that the system look is read again
  // and does not keep the last choice.
  ASSERT_TRUE(click_menu_item(tr(Lang::De, TextKey::LookSystem)));
  EXPECT_EQ(app.state.theme, Theme::System);
  EXPECT_EQ(app.state.applied_dark, false) << "the fake system states no preference";
}

TEST_F(Header, FeedbackButtonsHandTheMailAddressOverInEnglishAndCloseTheMenu) {
  // The subject is percent-encoded: %20 is a space, %3A the colon and, further down, %27 the
  // apostrophe.
  const std::string start =
      "mailto:" + std::string(FEEDBACK_ADDRESS) + "?subject=Tavimoro%20" + std::string(VERSION) + "%20feedback%3A%20";
  open_menu();
  ASSERT_TRUE(click_menu_item("I like it"));
  ASSERT_EQ(app.headless.platform.addresses.size(), 1u);
  EXPECT_EQ(app.headless.platform.addresses[0], start + "I%20like%20it");
  EXPECT_FALSE(shown(tr(Lang::En, TextKey::Language))) << "the menu closed";

  // From a German menu the subject stays English.
  app.state.lang = Lang::De;
  // open_menu searches for the German word as soon as the language is German, so the header has to
  // be drawn in German first.
  app.frame();
  open_menu();
  ASSERT_TRUE(click_menu_item(tr(Lang::De, TextKey::FeedbackWrong)));
  ASSERT_EQ(app.headless.platform.addresses.size(), 2u);
  EXPECT_EQ(app.headless.platform.addresses[1], start + "Something%27s%20wrong");
}

TEST_F(Header, MenuOpensTheThreeWindowsAndTheirCloseButtonsClearTheFlags) {
  struct Case {
    TextKey item;
    const char* id;
    // A pointer to the flag's member lets one loop check all three windows, each through its own
    // flag in the state.
    bool AppState::*flag;
  };
  const Case cases[] = {{TextKey::HowToTakePhoto, "###tips", &AppState::show_tips},
                        {TextKey::AboutTitle, "###about", &AppState::show_about},
                        {TextKey::Licenses, "###licenses", &AppState::show_licenses}};
  app.state.lang = Lang::Fr;
  app.frame();
  // The windows stay open from round to round, so the menu is later opened with others already on
  // screen. That is why its items are clicked at their topmost place.
  for (const Case& c : cases) {
    open_menu();
    ASSERT_TRUE(click_menu_item(tr(Lang::Fr, c.item)));
    EXPECT_TRUE(app.state.*c.flag);
    EXPECT_FALSE(shown(tr(Lang::Fr, TextKey::Language))) << "the menu closed";
  }
  // All three at once, with their titles translated.
  for (const Case& c : cases) {
    ASSERT_NE(window(c.id), nullptr) << c.id;
    EXPECT_TRUE(shown(tr(Lang::Fr, c.item))) << "title of " << c.id;
  }
  EXPECT_EQ(window("###tips")->Size.x, 520);
  EXPECT_EQ(window("###about")->Size.x, 460);
  EXPECT_EQ(window("###licenses")->Size.x, 620);
  EXPECT_EQ(window("###licenses")->Size.y, 480);

  for (const Case& c : cases) {
    close(c.id);
    EXPECT_FALSE(app.state.*c.flag) << c.id;
    // close() draws a frame after its click, so the window is no longer active by now.
    EXPECT_EQ(window(c.id), nullptr) << c.id;
  }
}

TEST_F(Header, TipsWindowInGermanHasTheHeadingAndTheNineTipsInOrder) {
  app.open(300, 240, {{150, 60}, {150, 170}});  // the editor: the start screen's tips are not drawn
  app.state.lang = Lang::De;
  app.state.show_tips = true;
  app.frame();
  app.frame();
  const ImGuiWindow* tips = window("###tips");
  ASSERT_NE(tips, nullptr);
  const ScreenText screen;
  const auto heading = screen.find(tr(Lang::De, TextKey::TipsTitle));
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->colour, testing::rgb(47, 111, 214));
  // Starting from the heading's lower edge puts the first tip below the whole heading; from then
  // on the upper edges are compared.
  float last_y = heading->rect.max.y;
  for (const TextKey tip :
       {TextKey::TipWall, TextKey::TipLight, TextKey::TipCamera, TextKey::TipLookStraight, TextKey::TipGlasses,
        TextKey::TipNoFilters, TextKey::TipSpace, TextKey::TipRecent, TextKey::TipBabies}) {
    const auto found = screen.find(tr(Lang::De, tip));
    ASSERT_TRUE(found) << tr(Lang::De, tip);
    EXPECT_GT(found->rect.min.y, last_y) << tr(Lang::De, tip);
    EXPECT_LE(found->rect.max.x, tips->Pos.x + tips->Size.x) << "inside the window: " << tr(Lang::De, tip);
    last_y = found->rect.min.y;
  }
  EXPECT_LE(last_y, tips->Pos.y + tips->Size.y) << "the window is tall enough for the last tip";
}

TEST_F(Header, AboutShowsIconNameVersionTheLanguagesTextAndTheSameNotice) {
  app.open(300, 240, {{150, 60}, {150, 170}});  // the editor: no icon and no name of its own
  app.state.lang = Lang::Es;
  app.state.show_about = true;
  const TextureId icon = app.headless.textures.create_rgba(256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 255));
  app.state.icon = Texture(app.headless.textures, icon, 256, 256);
  app.frame();
  app.frame();
  const auto drawn = testing::find_image(icon);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->width(), 72);
  EXPECT_EQ(drawn->height(), 72);
  // The name in brand blue; the window's title also holds it.
  const auto brand_name = [] {
    const ScreenText screen;
    // Goes through the matches one by one by raising skip until the colour fits. When find has no
    // further match the loop ends and the result is empty.
    for (std::size_t skip = 0; auto found = screen.find("Tavimoro", skip); ++skip) {
      if (found->colour == testing::rgb(47, 111, 214)) return found;
    }
    return std::optional<testing::DrawnText>();
  };
  // Kept from the frame with the icon, because the last check compares the name's new place with
  // this one.
  const auto name = brand_name();
  ASSERT_TRUE(name);
  const ScreenText screen;
  EXPECT_TRUE(screen.find("v" + std::string(VERSION)));
  const std::string_view about = tr(Lang::Es, TextKey::AboutText);
  // Searches only for the opening words, cut at the first space from position 20 on, so the check
  // does not depend on the whole paragraph being drawn as one piece.
  EXPECT_TRUE(screen.find(about.substr(0, about.find(' ', 20)))) << "the Spanish about text";
  const auto notice = screen.find(ABOUT_NOTICE);
  ASSERT_TRUE(notice) << "the notice line, as built";
  EXPECT_GT(notice->rect.min.y, name->rect.max.y);
  EXPECT_EQ(notice->colour, testing::rgb(91, 103, 133));

  // Without an icon the name leads the row.
  app.state.icon.reset();
  app.frame();
  ASSERT_TRUE(brand_name());
  // The name must move left by more than the icon's 72 px, since the gap beside the icon goes too.
  // Had it started at 200, it would now have to start before 128.
  EXPECT_LT(brand_name()->rect.min.x, name->rect.min.x - 72);
}

TEST_F(Header, LicencesStartAtTheTopEachTimeTheyAreOpened) {
  open_menu();
  ASSERT_TRUE(click_menu_item(tr(Lang::En, TextKey::Licenses)));
  ImGuiWindow* licences = window("###licenses");
  ASSERT_NE(licences, nullptr);
  // The middle of the window, where the pointer must rest for the wheel to scroll this window and
  // no other.
  const ImVec2 inside(licences->Pos.x + licences->Size.x / 2, licences->Pos.y + licences->Size.y / 2);
  ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < 20; ++i) {
    // ImGui clears the wheel at the end of a frame, so it is set again for each of the 20.
    io.MouseWheel = -5;
    app.frame(inside);
  }
  io.MouseWheel = 0;
  app.frame();
  // Kept as the reference for the next step: asking for an open window again must leave exactly
  // this position.
  const float scrolled = window("###licenses")->Scroll.y;
  EXPECT_GT(scrolled, 1000);
  EXPECT_EQ(ScreenText().count("Open-source licenses"), 1) << "only the title: the text's heading scrolled away";

  // Asked for again while open: it stays where it is.
  open_menu();
  ASSERT_TRUE(click_menu_item(tr(Lang::En, TextKey::Licenses)));
  EXPECT_EQ(window("###licenses")->Scroll.y, scrolled);

  // Scrolling returns to the top only through a real close. The flag is checked before the menu is
  // used again, so that the next click opens the window anew.
  close("###licenses");
  ASSERT_FALSE(app.state.show_licenses);
  open_menu();
  ASSERT_TRUE(click_menu_item(tr(Lang::En, TextKey::Licenses)));
  ASSERT_NE(window("###licenses"), nullptr);
  EXPECT_EQ(window("###licenses")->Scroll.y, 0);
  EXPECT_EQ(ScreenText().count("Open-source licenses"), 2) << "the title and the text's own heading";
}

}  // namespace
}  // namespace tavimoro
