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

inline constexpr std::array<Lang, 5> ALL_LANGS{Lang::En, Lang::Es, Lang::Fr, Lang::Pt, Lang::De};

// "En" … "De", as the settings file writes them.
std::string_view lang_id(Lang lang);
std::optional<Lang> lang_from_id(std::string_view id);

// Windows primary language numbers (the low ten bits of a language identifier): 7 De, 10 Es, 12 Fr,
// 22 Pt, anything else En.
Lang lang_from_primary_language(unsigned primary);
// A locale name such as "pt_BR" or "de" mapped the same way.
Lang lang_from_locale_name(std::string_view locale);

// The value of an environment variable; nothing when it is unset or not valid UTF-8, which counts as unset.
std::optional<std::string> unicode_env(const char* name);

// LANG, else LC_ALL (only when LANG is unset or not UTF-8), by its first two letters; otherwise the
// operating system's interface language as os_language reports it.
Lang detect_lang(const std::function<Lang()>& os_language);

}  // namespace tavimoro
