#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "i18n/lang.h"
#include "../../core/tests/scoped_env.h"
#include "tavimoro/utf8.h"

namespace tavimoro {
namespace {

TEST(DetectLang, ReadsLangThenLcAllThenAsksTheSystem) {
  struct Case {
    const char* lang;
    const char* lc_all;
    Lang os;
    Lang expected;
    bool asks_os;
  };
  const Case cases[] = {
      {"es_ES.UTF-8", nullptr, Lang::De, Lang::Es, false},
      {"FR_fr", nullptr, Lang::De, Lang::Fr, false},
      {"pt_BR", nullptr, Lang::De, Lang::Pt, false},
      {"pt_PT", nullptr, Lang::De, Lang::Pt, false},
      {"de-AT", nullptr, Lang::Fr, Lang::De, false},
      {"en_GB", "de_DE", Lang::De, Lang::En, false},
      // A set LANG without a known prefix goes to the system, not to LC_ALL.
      {"C", "de_DE", Lang::Fr, Lang::Fr, true},
      {"POSIX", "de_DE", Lang::En, Lang::En, true},
      {"", "de_DE", Lang::Es, Lang::Es, true},
      {"ja_JP.UTF-8", nullptr, Lang::En, Lang::En, true},
      {nullptr, "fr_CA", Lang::De, Lang::Fr, false},
      {"d", nullptr, Lang::Fr, Lang::Fr, true},
      {"d", nullptr, Lang::En, Lang::En, true},
      // A value that is not UTF-8 counts as unset.
      {"de\xff", "es_ES", Lang::En, Lang::Es, false},
      {nullptr, "\xc0\xaf", Lang::Pt, Lang::Pt, true},
      {nullptr, nullptr, Lang::De, Lang::De, true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    // Windows keeps the environment as wide text, so bytes that are not UTF-8 cannot be put there, and
    // its C runtime removes a variable set to the empty text.
    const auto unspellable = [](const char* value) { return value && (!is_valid_utf8(value) || *value == '\0'); };
    if (unspellable(c.lang) || unspellable(c.lc_all)) continue;
#endif
    SCOPED_TRACE(std::string(c.lang ? c.lang : "(unset)") + " / " + (c.lc_all ? c.lc_all : "(unset)"));
    const ScopedEnv lang("LANG", c.lang);
    const ScopedEnv lc_all("LC_ALL", c.lc_all);
    bool asked = false;
    EXPECT_EQ(detect_lang([&] {
                asked = true;
                return c.os;
              }),
              c.expected);
    EXPECT_EQ(asked, c.asks_os);
  }
}

TEST(SystemLanguage, MapsWindowsLanguageNumbersAndLocaleNames) {
  const std::pair<unsigned, Lang> numbers[] = {
      {7, Lang::De},
      {10, Lang::Es},
      {12, Lang::Fr},
      {22, Lang::Pt},
      {9, Lang::En},
      {17, Lang::En},
      // Whole identifiers: de-DE, pt-BR, fr-CA, ja-JP.
      {0x0407, Lang::De},
      {0x0416, Lang::Pt},
      {0x0C0C, Lang::Fr},
      {0x0411, Lang::En},
  };
  for (const auto& [number, lang] : numbers) EXPECT_EQ(lang_from_primary_language(number), lang) << number;

  const std::pair<std::string_view, Lang> names[] = {
      {"de", Lang::De},
      {"pt_BR", Lang::Pt},
      {"ES", Lang::Es},
      {"fr-CA", Lang::Fr},
      {"en", Lang::En},
      {"ja", Lang::En},
      {"", Lang::En},
      {"d", Lang::En},
      // A three-letter code is another language: Estonian, not Spanish.
      {"est", Lang::En},
  };
  for (const auto& [name, lang] : names) EXPECT_EQ(lang_from_locale_name(name), lang) << name;
}

}  // namespace
}  // namespace tavimoro
