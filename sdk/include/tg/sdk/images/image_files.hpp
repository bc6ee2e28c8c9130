// Loading and saving QorviBuffer contents as files: BMP and TIFF images by
// the name's extension, raw bytes otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qorvi.h"

namespace tg::sdk {

enum class FileFormat { Raw, Tiff, Bmp };

// The format a path names: the text after the last dot of its file name
// part, compared without case with "tif" and "bmp" (".tiff" is raw).
FileFormat File_FormatOf(std::string_view path);

// Puts a file's bytes into the buffer as the format says: an image (top row
// first, width, height, kind from the resolution found) or raw bytes with
// kind 0. QORVI_OK; QORVI_FILE_UNREADABLE for a file that does not decode;
// the statuses of Buffer_MakeRoom.
int ImageFile_Decode(FileFormat format, std::span<const uint8_t> file, QorviBuffer& buf);

// Qorvi_Mem_LoadBufferFromFile and Qorvi_Mem_SaveBufferToFile behind the
// argument checks.
int ImageFile_Load(const char* path, QorviBuffer& buf);
int ImageFile_Save(const char* path, const QorviBuffer& buf);

}  // namespace tg::sdk
