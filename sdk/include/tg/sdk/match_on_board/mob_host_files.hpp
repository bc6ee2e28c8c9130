// The host files of the match-on-board commands: images and models read
// from files and replies written to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::sdk {

// Host files. ReadHostImageFile: a ".bmp" or ".tif" file (any case) of at
// most 1824 x 1708 pixels, rows top first into pixels; 4 when it cannot be
// opened, 5 for another extension or a file that does not read as an
// 8-bit grey image of a size the SDK holds.
int Mob_ReadHostImageFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height);
// An uncompressed 8-bit TIFF with a 512-byte header block; 1 on failure.
int Mob_WriteHostTiffFile(const char* path, const uint8_t* pixels, int width, int height);
// The whole file into out: 1 cannot open, 2 cannot be read (or empty), 3
// longer than limit.
int Mob_ReadHostFile(const char* path, std::vector<uint8_t>& out, size_t limit);
// 1 when it cannot be written.
int Mob_WriteHostFile(const char* path, const uint8_t* data, size_t length);

}  // namespace tg::sdk
