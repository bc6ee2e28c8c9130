// The user-interface language of the SDK (LanguageIndex): 0 Italian,
// 1 English, -1 automatic until decided.
#pragma once

#include <optional>
#include <string>

namespace tg::sdk {

// Decides the language once: the shell's language word when the locale
// names one (Italian 0x0410 or Swiss Italian 0x0810 give 0, any other 1),
// else the machine setting "Language" (read as at most 8 characters: a value
// beginning with "ITA" gives 0), else 1.
int Language_Decide();

// The decision from the two inputs (for tests).
int Language_FromInputs(std::optional<unsigned> shellWord, const std::optional<std::string>& setting);

// Qorvi_GetLanguage and Qorvi_SetLanguage on the module state.
int Language_Get();
void Language_Set(int language);

}  // namespace tg::sdk
