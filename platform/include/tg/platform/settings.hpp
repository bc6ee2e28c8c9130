// The system's machine settings: a key=value text file, by default
// /etc/tessarigon/settings.conf. The environment variable TESSARIGON_SETTINGS
// names another file; tests point it at a temporary one.
//
// Format: one "key = value" a line; blank lines and lines starting with '#'
// are ignored; white space around keys and values is dropped; the last
// occurrence of a key wins. Keys are case-sensitive.
#pragma once

#include <optional>
#include <string>

namespace tg::platform {

inline constexpr const char* kDefaultSettingsPath = "/etc/tessarigon/settings.conf";
inline constexpr const char* kSettingsPathVariable = "TESSARIGON_SETTINGS";

// The file in use now: $TESSARIGON_SETTINGS when set and not empty, else the default.
std::string Settings_Path();

// The value of key, read afresh from the file; nothing when the file or key
// is missing. Throws std::bad_alloc when memory runs out, also while the
// file is opened: a file that could not be read is not a missing key.
std::optional<std::string> Settings_Get(const std::string& key);

// The same, from a named file.
std::optional<std::string> Settings_GetFrom(const std::string& path, const std::string& key);

}  // namespace tg::platform
