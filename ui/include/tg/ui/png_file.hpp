// Canvases saved as 8-bit RGB PNG files (screenshots of the dialogs), and
// pictures with transparency as PNG bytes in memory (the pictures the
// libraries carry).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tg/ui/canvas.hpp"

namespace tg::ui {

// False when the file cannot be written.
bool SavePng(const Canvas& canvas, const std::string& path);

// The largest picture DecodePngRgba takes, pixels a side.
inline constexpr int kMaxPngSide = 8192;

// A PNG of any colour type and depth as 8-bit RGBA (four bytes a pixel, rows
// top first). False, with the outputs cleared, for anything that is not a
// whole PNG or that exceeds kMaxPngSide.
bool DecodePngRgba(std::span<const uint8_t> png, int& width, int& height, std::vector<uint8_t>& rgba);

// An 8-bit RGBA picture (width x height x 4 bytes) as PNG bytes.
bool EncodePngRgba(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& png);

}  // namespace tg::ui
