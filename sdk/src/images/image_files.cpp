/*
 * Loads and saves image buffers as TIFF, BMP or raw bytes, with the format chosen by the file's
 * extension. Loading reads the whole file up to kMaxBufferBytes and lets the TIFF or BMP decoder
 * find the pixels. It then copies them top row first into the buffer and sets its size, length and
 * kind; raw files are copied unchanged with no size. Saving writes the buffer's bytes as they are
 * for raw, or encodes its image with a dpi taken from its kind, and writes the result through
 * ReplacementFile_Write.
 */
#include "tg/sdk/images/image_files.hpp"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "tg/platform/replacement_file.hpp"
#include "tg/sdk/images/bmp_file.hpp"
#include "tg/sdk/images/file_io.hpp"
#include "tg/sdk/images/image_kind.hpp"
#include "tg/sdk/images/image_rows.hpp"
#include "tg/sdk/images/storage_block.hpp"
#include "tg/sdk/images/tiff_file.hpp"

namespace tg::sdk {
namespace {

bool DecodeImage(FileFormat format, std::span<const uint8_t> file, FileImage& image) {
  if (format == FileFormat::Tiff) return Tiff_Decode(file, image) == TiffError::None;
  return Bmp_Decode(file, image) == BmpError::None;
}

// Copies the rows into the buffer, top row first.
void CopyRows(const FileImage& image, const uint8_t* source, uint8_t* target) {
  if (image.bottomUp) {
    Rows_CopyReversed(source, target, image.width, image.height);
  } else {
    std::memcpy(target, source, size_t(image.width) * size_t(image.height));
  }
}

int DecodeRaw(std::span<const uint8_t> file, QorviBuffer& buf) {
  const int room = Buffer_MakeRoom(buf, file.size());
  if (room != QORVI_OK) return room;
  if (!file.empty()) std::memcpy(Buffer_Data(buf).data, file.data(), file.size());
  buf.length = int32_t(file.size());
  // Without a size the buffer has no image, so the image calls give null for it.
  buf.width = buf.height = 0;
  buf.kind = QORVI_KIND_NONE;
  return QORVI_OK;
}

}  // namespace

FileFormat File_FormatOf(std::string_view path) {
  // npos plus one wraps to 0, so a path without '/' is taken whole; no other separator is looked
  // for.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return FileFormat::Raw;
  const std::string extension(name.substr(dot));
  if (strcasecmp(extension.c_str(), ".tif") == 0) return FileFormat::Tiff;
  if (strcasecmp(extension.c_str(), ".bmp") == 0) return FileFormat::Bmp;
  // Only the last dot counts and case is ignored: "scan.TIF" is TIFF, while "scan.tiff" and "scan"
  // are raw.
  return FileFormat::Raw;
}

int ImageFile_Decode(FileFormat format, std::span<const uint8_t> file, QorviBuffer& buf) {
  if (format == FileFormat::Raw) return DecodeRaw(file, buf);
  FileImage image;
  // Every decoder error becomes QORVI_FILE_UNREADABLE, and the buffer is left untouched.
  if (!DecodeImage(format, file, image)) return QORVI_FILE_UNREADABLE;
  const size_t bytes = size_t(image.width) * size_t(image.height);
  const int room = Buffer_MakeRoom(buf, bytes);
  if (room != QORVI_OK) return room;
  // Both decoders have checked that width times height bytes lie after dataOffset.
  CopyRows(image, file.data() + image.dataOffset, Buffer_Data(buf).data);
  buf.width = image.width;
  buf.height = image.height;
  buf.length = int32_t(bytes);
  buf.kind = uint8_t(Kind_FromResolution(image.resolution, image.width, image.height));
  return QORVI_OK;
}

int ImageFile_Load(const char* path, QorviBuffer& buf) {
  std::vector<uint8_t> file;
  // A file larger than the largest buffer is refused whole rather than cut.
  const ReadResult read = File_ReadAll(path, kMaxBufferBytes, file);
  if (read == ReadResult::NoMemory) return QORVI_NO_MEMORY;
  // An empty file, a failed read or a file over the limit all count as unreadable.
  if (read != ReadResult::Ok) return QORVI_FILE_UNREADABLE;
  return ImageFile_Decode(File_FormatOf(path), file, buf);
}

int ImageFile_Save(const char* path, const QorviBuffer& buf) {
  const BufferData data = Buffer_Data(buf);
  if (!data || buf.length <= 0 || size_t(buf.length) > data.capacity) return QORVI_INVALID_PARAMETER;
  const FileFormat format = File_FormatOf(path);
  std::vector<uint8_t> encoded;
  std::span<const uint8_t> content(data.data, size_t(buf.length));
  if (format != FileFormat::Raw) {
    const uint8_t* pixels = Buffer_ImagePixels(buf);
    if (!pixels) return QORVI_INVALID_PARAMETER;
    const int dpi = Kind_Dpi(buf.kind, buf.width, buf.height);
    // The int dpi always makes an engaged optional, so TIFF files saved here always carry
    // resolution entries.
    encoded = format == FileFormat::Tiff ? Tiff_Encode(pixels, buf.width, buf.height, dpi)
                                         : Bmp_Encode(pixels, buf.width, buf.height, dpi);
    content = encoded;
  }
  return platform::ReplacementFile_Write(path, content.data(), content.size()) ? QORVI_OK : QORVI_FILE_UNWRITABLE;
}

}  // namespace tg::sdk
