// Canvases saved as 8-bit RGB PNG files (screenshots of the dialogs).
#pragma once

#include <string>

#include "tg/ui/canvas.hpp"

namespace tg::ui {

// False when the file cannot be written.
bool SavePng(const Canvas& canvas, const std::string& path);

}  // namespace tg::ui
