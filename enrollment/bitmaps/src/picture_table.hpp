// The pictures embedded into the library at build time, by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tg::enrollment {

struct EmbeddedPicture {
  int id;
  std::span<const uint8_t> png;
};

extern const EmbeddedPicture kEmbeddedPictures[];
extern const size_t kEmbeddedPictureCount;

}  // namespace tg::enrollment
