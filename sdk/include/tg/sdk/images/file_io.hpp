// Whole-file reading with a size limit. Files are written with
// platform::ReplacementFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tg::sdk {

enum class ReadResult { Ok, CannotOpen, ReadError, Empty, TooLarge };

// Reads the whole file into bytes; a file larger than limit is refused
// without reading more than limit + 1 bytes of it.
ReadResult File_ReadAll(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

}  // namespace tg::sdk
