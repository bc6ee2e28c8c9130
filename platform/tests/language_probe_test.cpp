#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tg/platform/language_probe.hpp"

namespace tg::platform {
namespace {

TEST(LanguageProbe, LocaleNamesGiveTheShellLanguageWord) {
  const struct {
    const char* locale;
    std::optional<uint16_t> word;
  } cases[] = {
      {"it_IT.UTF-8", kLanguageItalian},
      {"it_CH.UTF-8", kLanguageSwissItalian},
      {"it_CH", kLanguageSwissItalian},
      {"it", kLanguageItalian},
      {"it_IT@euro", kLanguageItalian},
      {"en_US.UTF-8", kLanguageEnglishUs},
      {"de_CH.UTF-8", kLanguageEnglishUs},
      {"ita_XX", kLanguageEnglishUs},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageProbe_FromLocale(c.locale), c.word) << c.locale;
}

// Sets the three locale variables for one test and puts them back.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST_F(LocaleEnvironment, StrongestNonEmptyVariableDecides) {
  EXPECT_EQ(LanguageProbe_ShellLanguage(), std::nullopt) << "no locale: the shell language is unreadable";
  setenv("LANG", "it_IT.UTF-8", 1);
  EXPECT_EQ(LanguageProbe_ShellLanguage(), kLanguageItalian);
  setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
  EXPECT_EQ(LanguageProbe_ShellLanguage(), kLanguageEnglishUs);
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(LanguageProbe_ShellLanguage(), kLanguageEnglishUs) << "an empty variable is skipped";
  setenv("LC_ALL", "it_CH", 1);
  EXPECT_EQ(LanguageProbe_ShellLanguage(), kLanguageSwissItalian);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(LanguageProbe_ShellLanguage(), std::nullopt) << "the C locale names no language";
}

}  // namespace
}  // namespace tg::platform
