/*
 * Scans the embedded table linearly for the id and decodes the first match; the image is emptied
 * beforehand.
 */
#include "tg/enrollment/picture_resources.hpp"

#include "picture_table.hpp"

namespace tg::enrollment {

int Bitmap_LoadResource(int id, RgbaImage& image) {
  image.Release();
  for (size_t i = 0; i < kEmbeddedPictureCount; ++i)
    if (kEmbeddedPictures[i].id == id) return Bitmap_FromPng(kEmbeddedPictures[i].png, image);
  return -1;
}

}  // namespace tg::enrollment
