// Host files of the match-on-board commands.
#include "tg/sdk/match_on_board/mob_host_files.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "tg/platform/replacement_file.hpp"
#include "tg/sdk/images/image_files.hpp"
#include "tg/sdk/images/storage_block.hpp"
#include "tg/sdk/images/tiff_file.hpp"

namespace tg::sdk {
namespace {

constexpr int kMaxWidth = QORVI_MAX_IMAGE_WIDTH, kMaxHeight = QORVI_MAX_IMAGE_HEIGHT;

// Closing through the deleter lets every early return below release the stream.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Measures the length by seeking to the end, refuses a file above limit, then reads it in one
// call; an empty file counts as unreadable, and out is already resized when a read fails.
int Mob_ReadHostFile(const char* path, std::vector<uint8_t>& out, size_t limit) {
  File f(path ? std::fopen(path, "rb") : nullptr);
  if (!f) return kHostFileCannotOpen;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return kHostFileUnreadable;
  const long length = std::ftell(f.get());
  if (length < 0) return kHostFileUnreadable;
  if (size_t(length) > limit) return kHostFileTooLong;
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) return kHostFileUnreadable;
  out.resize(size_t(length));
  if (length == 0 || std::fread(out.data(), 1, out.size(), f.get()) != out.size()) return kHostFileUnreadable;
  return kHostFileDone;
}

int Mob_WriteHostFile(const char* path, const uint8_t* data, size_t length) {
  // A null path and a failed replacement write both report kHostFileCannotOpen.
  return path && platform::ReplacementFile_Write(path, data, length) ? kHostFileDone : kHostFileCannotOpen;
}

int Mob_ReadHostImageFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height) {
  const FileFormat format = File_FormatOf(path ? path : "");
  std::vector<uint8_t> bytes;
  // The read limit allows four bytes per pixel of the largest accepted image; only an open failure
  // maps to QORVI_FILE_UNREADABLE, while a Raw file, an over-long, empty or short read are all
  // unusable.
  const int read = Mob_ReadHostFile(path, bytes, size_t(kMaxWidth) * kMaxHeight * 4);
  if (read == kHostFileCannotOpen) return QORVI_FILE_UNREADABLE;
  if (format == FileFormat::Raw || read != kHostFileDone) return QORVI_IMAGE_UNUSABLE;
  QorviBuffer buf{};
  const int rc = ImageFile_Decode(format, bytes, buf);
  const uint8_t* image = rc == QORVI_OK ? Buffer_ImagePixels(buf) : nullptr;
  int status = QORVI_IMAGE_UNUSABLE;
  // The outputs change only on success, and the copy takes width * height bytes, one per pixel.
  if (image && buf.width > 0 && buf.height > 0 && buf.width <= kMaxWidth && buf.height <= kMaxHeight) {
    width = buf.width;
    height = buf.height;
    pixels.assign(image, image + size_t(width) * size_t(height));
    status = QORVI_OK;
  }
  // Runs on every path after decoding, including a failed decode.
  Buffer_Delete(buf);
  return status;
}

int Mob_WriteHostTiffFile(const char* path, const uint8_t* pixels, int width, int height) {
  // The host files carry no resolution.
  const std::vector<uint8_t> file = Tiff_Encode(pixels, width, height, std::nullopt);
  return Mob_WriteHostFile(path, file.data(), file.size());
}

}  // namespace tg::sdk
