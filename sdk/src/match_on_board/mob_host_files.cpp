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

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

int Mob_ReadHostFile(const char* path, std::vector<uint8_t>& out, size_t limit) {
  File f(path ? std::fopen(path, "rb") : nullptr);
  if (!f) return 1;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return 2;
  const long length = std::ftell(f.get());
  if (length < 0) return 2;
  if (size_t(length) > limit) return 3;
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) return 2;
  out.resize(size_t(length));
  if (length == 0 || std::fread(out.data(), 1, out.size(), f.get()) != out.size()) return 2;
  return 0;
}

int Mob_WriteHostFile(const char* path, const uint8_t* data, size_t length) {
  return path && platform::ReplacementFile_Write(path, data, length) ? 0 : 1;
}

int Mob_ReadHostImageFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height) {
  constexpr int kCannotOpen = 4, kNotAnImage = 5;
  const FileFormat format = File_FormatOf(path ? path : "");
  std::vector<uint8_t> bytes;
  const int read = Mob_ReadHostFile(path, bytes, size_t(kMaxWidth) * kMaxHeight * 4);
  if (read == 1) return kCannotOpen;
  if (format == FileFormat::Raw || read != 0) return kNotAnImage;
  QorviBuffer buf{};
  const int rc = ImageFile_Decode(format, bytes, buf);
  const uint8_t* image = rc == QORVI_OK ? Buffer_ImagePixels(buf) : nullptr;
  int status = kNotAnImage;
  if (image && buf.width > 0 && buf.height > 0 && buf.width <= kMaxWidth && buf.height <= kMaxHeight) {
    width = buf.width;
    height = buf.height;
    pixels.assign(image, image + size_t(width) * size_t(height));
    status = 0;
  }
  Buffer_Delete(buf);
  return status;
}

int Mob_WriteHostTiffFile(const char* path, const uint8_t* pixels, int width, int height) {
  // The host files carry no resolution.
  const std::vector<uint8_t> file = Tiff_Encode(pixels, width, height, std::nullopt);
  return Mob_WriteHostFile(path, file.data(), file.size());
}

}  // namespace tg::sdk
