// Whole-file reading with a size limit. Files are written with
// platform::ReplacementFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tg::sdk {

enum class ReadResult { Ok, CannotOpen, ReadError, Empty, TooLarge, NoMemory };

// Reads the whole file into bytes; a file larger than limit is refused
// without reading more than limit + 1 bytes of it. NoMemory when the file
// could not be opened for want of memory (a failed read buffer throws).
ReadResult File_ReadAll(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

}  // namespace tg::sdk
