#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavimoro {

// The interface language; the order of the translation table's columns and of the language menu.
enum class Lang : std::uint8_t { En = 0, Es = 1, Fr = 2, Pt = 3, De = 4 };

struct LangInfo {
  Lang lang;
  std::string_view id;        // as the settings file writes it
  std::string_view code;      // lower case: the locale prefix and the CLI's --lang value
  std::string_view own_name;  // in the language itself, for the language menu
  unsigned windows_primary;   // Windows primary language number (the low ten bits of a language identifier)
};

// Every language, in the order of Lang; every count and list of languages follows from this table.
inline constexpr std::array<LangInfo, 5> LANGS{{
    {Lang::En, "En", "en", "English", 9},
    {Lang::Es, "Es", "es", "Español", 10},
    {Lang::Fr, "Fr", "fr", "Français", 12},
    {Lang::Pt, "Pt", "pt", "Português (Brasil)", 22},
    {Lang::De, "De", "de", "Deutsch", 7},
}};
inline constexpr std::size_t LANG_COUNT = LANGS.size();

inline constexpr std::array<Lang, LANG_COUNT> ALL_LANGS = [] {
  std::array<Lang, LANG_COUNT> langs{};
  for (std::size_t i = 0; i < LANG_COUNT; ++i) langs[i] = LANGS[i].lang;
  return langs;
}();

constexpr bool langs_in_enum_order() {
  for (std::size_t i = 0; i < LANG_COUNT; ++i) {
    if (static_cast<std::size_t>(LANGS[i].lang) != i) return false;
  }
  return true;
}
static_assert(langs_in_enum_order(), "LANGS must list every Lang once, in the order of its values");

inline constexpr const LangInfo& lang_info(Lang lang) { return LANGS[static_cast<std::size_t>(lang)]; }

// The lower-case codes joined by the separator: "en, es, fr, pt, de".
std::string lang_codes(std::string_view separator);

// "En" … "De", as the settings file writes them.
std::string_view lang_id(Lang lang);
std::optional<Lang> lang_from_id(std::string_view id);

// A Windows primary language number (a whole language identifier maps by its low ten bits) to the
// language of that number in LANGS; anything else En.
Lang lang_from_primary_language(unsigned primary);
// A locale name such as "pt_BR" or "de" mapped the same way.
Lang lang_from_locale_name(std::string_view locale);

// The value of an environment variable; nothing when it is unset or not valid UTF-8, which counts as unset.
std::optional<std::string> unicode_env(const char* name);

// LANG, else LC_ALL (only when LANG is unset or not UTF-8), by its first two letters; otherwise the
// operating system's interface language as os_language reports it.
Lang detect_lang(const std::function<Lang()>& os_language);

}  // namespace tavimoro
