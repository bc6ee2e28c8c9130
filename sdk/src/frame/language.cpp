#include "tg/sdk/frame/language.hpp"

#include "tg/platform/language_probe.hpp"
#include "tg/platform/settings.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk {
namespace {

constexpr const char* kLanguageSetting = "Language";
// The value is read into a 9-byte area: at most 8 characters count.
constexpr size_t kSettingChars = 8;
constexpr std::string_view kItalianSetting = "ITA";

}  // namespace

int Language_FromInputs(std::optional<unsigned> shellWord, const std::optional<std::string>& setting) {
  if (shellWord) {
    const bool italian = *shellWord == platform::kLanguageItalian || *shellWord == platform::kLanguageSwissItalian;
    return italian ? kLanguageItalian : kLanguageEnglish;
  }
  if (setting && std::string_view(*setting).substr(0, kSettingChars).starts_with(kItalianSetting))
    return kLanguageItalian;
  return kLanguageEnglish;
}

int Language_Decide() {
  const std::optional<uint16_t> word = platform::LanguageProbe_ShellLanguage();
  if (word) return Language_FromInputs(*word, std::nullopt);
  return Language_FromInputs(std::nullopt, platform::Settings_Get(kLanguageSetting));
}

int Language_Get() {
  SdkState& s = Sdk_State();
  if (s.language == kLanguageAutomatic) s.language = Language_Decide();
  return s.language;
}

void Language_Set(int language) {
  const bool fixed = language == kLanguageItalian || language == kLanguageEnglish;
  Sdk_State().language = fixed ? language : kLanguageAutomatic;
}

}  // namespace tg::sdk
