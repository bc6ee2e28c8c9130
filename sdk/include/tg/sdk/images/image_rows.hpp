// Row order: buffers and files hand images over top row first, the work
// contexts and bitmap files hold them bottom row first; every copy between
// the two reverses the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tg::sdk {

// Copies a width x height image from source to target with the rows in
// reverse order (row i of target is row height - 1 - i of source). The two
// areas must not overlap.
inline void Rows_CopyReversed(const uint8_t* source, uint8_t* target, int width, int height) {
  const size_t row = size_t(width);
  for (int y = 0; y < height; ++y) std::memcpy(target + size_t(y) * row, source + size_t(height - 1 - y) * row, row);
}

}  // namespace tg::sdk
