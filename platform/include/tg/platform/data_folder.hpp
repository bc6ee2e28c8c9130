// The per-user data folder of the suite, where libraries keep their working
// files: $XDG_DATA_HOME/tessarigon, or ~/.local/share/tessarigon when the
// variable is unset or not an absolute path. Missing folders are created
// 0700; the suite's own folder must be a real folder owned by the user, and
// is kept at 0700.
#pragma once

#include <string>

namespace tg::platform {

inline constexpr const char* kDataFolderName = "tessarigon";

// The folder, created when missing; empty when it cannot be found or made
// (no home folder, a file or another user's folder in the way).
std::string DataFolder_Get();

// Tests: use this folder instead (created like the default one); an empty
// string goes back to the default.
void DataFolder_Override(const std::string& folder);

}  // namespace tg::platform
