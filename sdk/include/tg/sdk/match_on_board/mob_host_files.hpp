// The host files of the match-on-board commands: images and models read
// from files and replies written to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::sdk {

// Results of Mob_ReadHostFile and Mob_WriteHostFile.
enum HostFileResult : int {
  kHostFileDone = 0,
  kHostFileCannotOpen = 1,  // cannot be opened, created or written
  kHostFileUnreadable = 2,  // cannot be read, or empty
  kHostFileTooLong = 3,     // longer than the caller's limit
};

// Host files. ReadHostImageFile: a ".bmp" or ".tif" file (any case) of at
// most 1824 x 1708 pixels, rows top first into pixels; QORVI_OK,
// QORVI_FILE_UNREADABLE when it cannot be opened, QORVI_IMAGE_UNUSABLE for
// another extension or a file that does not read as an 8-bit grey image of
// a size the SDK holds.
int Mob_ReadHostImageFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height);
// An uncompressed 8-bit TIFF with a 512-byte header block; a HostFileResult.
int Mob_WriteHostTiffFile(const char* path, const uint8_t* pixels, int width, int height);
// The whole file into out; a HostFileResult.
int Mob_ReadHostFile(const char* path, std::vector<uint8_t>& out, size_t limit);
// kHostFileDone or kHostFileCannotOpen.
int Mob_WriteHostFile(const char* path, const uint8_t* data, size_t length);

}  // namespace tg::sdk
