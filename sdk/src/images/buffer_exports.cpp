// The exported buffer calls (Qorvi_Mem_*).
#include <cstring>

#include "qorvi.h"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/image_files.hpp"
#include "tg/sdk/images/image_kind.hpp"
#include "tg/sdk/images/storage_block.hpp"

using namespace tg::sdk;

namespace {

bool Initialised() { return Sdk_State().initialised != 0; }

// The pixels of the buffer's image, or null; nothing thrown gets out.
const uint8_t* PixelsOf(const QorviBuffer& buf) noexcept {
  return tg::Boundary_Guard([]() -> const uint8_t* { return nullptr; }, [&] { return Buffer_ImagePixels(buf); });
}

// Makes room for len bytes of data and copies them in.
int CopyIn(const void* data, size_t len, QorviBuffer* buf) {
  // The buffer must already hold a live block, as made by Qorvi_Mem_NewBuffer; an unallocated or
  // already deleted record fails here.
  if (!buf || !data || !Buffer_Data(*buf)) return QORVI_INVALID_PARAMETER;
  // Reuses the block, zeroed, when it is large enough, otherwise swaps in a larger one; sizes
  // above kMaxBufferBytes are refused.
  const int room = Buffer_MakeRoom(*buf, len);
  if (room != QORVI_OK) return room;
  // A zero length succeeds and leaves the recorded length at 0.
  if (len) std::memcpy(Buffer_Data(*buf).data, data, len);
  buf->length = int32_t(len);
  return QORVI_OK;
}

}  // namespace

QORVI_API QorviStatus Qorvi_Mem_NewBuffer(QorviBuffer* buf) {
  if (!Initialised()) return QORVI_NOT_INITIALISED;
  if (!buf) return QORVI_INVALID_PARAMETER;
  return Boundary_Status([&] { return Buffer_New(*buf); });
}

QORVI_API QorviStatus Qorvi_Mem_DeleteBuffer(QorviBuffer* buf) {
  // Needs no initialised SDK, so buffers can still be freed after the session ends; a null pointer
  // is accepted.
  return Boundary_Status([&] {
    if (buf) Buffer_Delete(*buf);
    return int(QORVI_OK);
  });
}

QORVI_API QorviStatus Qorvi_Mem_CopyArrayToBuffer(const void* data, int len, QorviBuffer* buf) {
  if (!Initialised()) return QORVI_NOT_INITIALISED;
  // Checked before the cast, where a negative value would wrap to a huge size.
  if (len < 0) return QORVI_INVALID_PARAMETER;
  return Boundary_Status([&] { return CopyIn(data, size_t(len), buf); });
}

QORVI_API QorviStatus Qorvi_Mem_CopyBufferToArray(const QorviBuffer* buf, void* dst, int dstSize) {
  if (!Initialised()) return QORVI_NOT_INITIALISED;
  return Boundary_Status([&] {
    const BufferData data = buf ? Buffer_Data(*buf) : BufferData{};
    // The recorded length must lie within the block's capacity before anything is copied.
    if (!data || !dst || buf->length < 0 || size_t(buf->length) > data.capacity) return int(QORVI_INVALID_PARAMETER);
    // The caller's area is as large as it says, and no larger.
    if (dstSize < buf->length) return int(QORVI_INVALID_PARAMETER);
    std::memcpy(dst, data.data, size_t(buf->length));
    return int(QORVI_OK);
  });
}

QORVI_API QorviStatus Qorvi_Mem_CopyImageArrayToBuffer(const uint8_t* pixels, int width, int height, QorviBuffer* buf) {
  if (!Initialised()) return QORVI_NOT_INITIALISED;
  if (width <= 0 || height <= 0) return QORVI_INVALID_PARAMETER;
  // Computed in 64 bits: 70000 by 70000 gives 4,900,000,000 bytes, which no 32-bit int holds.
  const uint64_t bytes = uint64_t(width) * uint64_t(height);
  if (bytes > kMaxBufferBytes) return QORVI_SIZE_TOO_LARGE;
  return Boundary_Status([&] {
    const int status = CopyIn(pixels, size_t(bytes), buf);
    if (status != QORVI_OK) return status;
    buf->width = width;
    buf->height = height;
    // Every array copy is marked with the capture kind, so its dpi later follows from its size:
    // 500 for 500x500 or 260x492, 1000 for 1000x1000, otherwise 0.
    buf->kind = QORVI_KIND_CAPTURE_500;
    return int(QORVI_OK);
  });
}

QORVI_API const uint8_t* Qorvi_Mem_GetImage(const QorviBuffer* buf, QorviBitmapInfo* info) {
  if (!Initialised() || !buf) return nullptr;
  const uint8_t* pixels = PixelsOf(*buf);
  // The info header is filled only when the buffer holds a whole image.
  if (pixels && info) BitmapInfo_Fill(*info, buf->width, buf->height, Kind_Dpi(buf->kind, buf->width, buf->height));
  return pixels;
}

QORVI_API int Qorvi_Mem_GetImagePixel(const QorviBuffer* buf, int x, int y) {
  // Returned for a missing buffer, a buffer with no image, or coordinates outside the image.
  constexpr int kOutside = 255;
  if (!Initialised() || !buf) return kOutside;
  const uint8_t* pixels = PixelsOf(*buf);
  if (!pixels || x < 0 || y < 0 || x >= buf->width || y >= buf->height) return kOutside;
  // Pixels are stored row-major, top row first, width bytes per row with no padding.
  return pixels[size_t(y) * size_t(buf->width) + size_t(x)];
}

QORVI_API const uint8_t* Qorvi_Mem_GetImageRow(const QorviBuffer* buf, int row) {
  if (!Initialised() || !buf) return nullptr;
  const uint8_t* pixels = PixelsOf(*buf);
  if (!pixels || row < 0 || row >= buf->height) return nullptr;
  return pixels + size_t(row) * size_t(buf->width);
}

QORVI_API QorviStatus Qorvi_Mem_LoadBufferFromFile(const char* path, QorviBuffer* buf) {
  if (!Initialised()) return QORVI_NOT_INITIALISED;
  if (!path || !buf) return QORVI_INVALID_PARAMETER;
  return Boundary_Status([&] { return ImageFile_Load(path, *buf); });
}

QORVI_API QorviStatus Qorvi_Mem_SaveBufferToFile(const char* path, const QorviBuffer* buf) {
  if (!Initialised()) return QORVI_NOT_INITIALISED;
  if (!path || !buf) return QORVI_INVALID_PARAMETER;
  return Boundary_Status([&] { return ImageFile_Save(path, *buf); });
}
