#include "tg/sdk/templates/template_buffers.hpp"

#include <cstring>
#include <span>

#include "tg/sdk/images/storage_block.hpp"
#include "tg/templates/iso19794_2_2005_codec.hpp"

namespace tg::sdk {

static_assert(kMaxTemplateBytes == QORVI_MAX_MULTI_TEMPLATE_BYTES);
static_assert(kMaxTemplateBytes - templates::kRecordHeaderBytes ==
              size_t(templates::kMaxViews) * (QORVI_MAX_SINGLE_TEMPLATE_BYTES - templates::kRecordHeaderBytes));

namespace {

using templates::TemplateCodec;
using templates::TemplateSet;

// Records are written here first, so a record that cannot be written leaves
// the caller's buffer untouched.
uint8_t gStaging[kMaxTemplateBytes];

// The record in the staging area; its size in `size`.
int Stage(const TemplateCodec& codec, const TemplateSet& set, bool withExtData, size_t& size) {
  size = codec.Size(set, withExtData);
  if (size > sizeof gStaging) return QORVI_MINUTIA_OUTSIDE;
  const int rc = codec.Write(set, withExtData, std::span<uint8_t>(gStaging, size));
  if (rc == templates::status::kOk) return QORVI_OK;
  // The only write failure a set can cause: a coordinate or the image size
  // does not fit the format's fields.
  return QORVI_MINUTIA_OUTSIDE;
}

int Parse(std::span<const uint8_t> bytes, const TemplateCodec& codec, TemplateSet& set) {
  return codec.Read(bytes, set) == templates::status::kOk ? QORVI_OK : QORVI_TEMPLATE_INVALID;
}

}  // namespace

const TemplateCodec& TemplateFormat_Codec(int format) {
  return templates::Iso19794p2v2005Codec(templates::RecordFormat_FromTemplateFormat(format));
}

int TemplateBuffer_Save(QorviBuffer& out, const TemplateCodec& codec, const TemplateSet& set, bool withExtData,
                        const templates::TemplateCipher* cipher) {
  size_t size = 0;
  if (const int rc = Stage(codec, set, withExtData, size); rc != QORVI_OK) return rc;
  const size_t room = cipher ? templates::TemplateCipher_EncipheredLength(*cipher, size) : size;
  if (const int rc = Buffer_MakeRoom(out, room); rc != QORVI_OK) return rc;
  const BufferData data = Buffer_Data(out);
  std::memcpy(data.data, gStaging, size);
  if (cipher) templates::TemplateCipher_Encipher(*cipher, std::span<uint8_t>(data.data, data.capacity), size);
  out.length = int32_t(size);
  return QORVI_OK;
}

int TemplateArray_Save(uint8_t* data, int& len, const TemplateCodec& codec, const TemplateSet& set, bool withExtData) {
  size_t size = 0;
  if (!data) {
    len = int(codec.Size(set, withExtData));
    return QORVI_OK;
  }
  if (const int rc = Stage(codec, set, withExtData, size); rc != QORVI_OK) return rc;
  std::memcpy(data, gStaging, size);
  len = int(size);
  return QORVI_OK;
}

int TemplateBuffer_Load(QorviBuffer* rec, const TemplateCodec& codec, TemplateSet& set,
                        const templates::TemplateCipher* cipher) {
  const BufferData data = rec ? Buffer_Data(*rec) : BufferData{};
  if (!data || rec->length <= 0 || size_t(rec->length) > data.capacity) return QORVI_INVALID_PARAMETER;
  const std::span<uint8_t> content(data.data, size_t(rec->length));
  const bool deciphered = cipher && templates::TemplateCipher_Decipher(*cipher, content);
  const int rc = Parse(content, codec, set);
  if (rc != QORVI_OK && deciphered) {
    // A wrong key must not destroy the caller's record: ECB with the same
    // key gives the enciphered bytes back exactly.
    size_t length = content.size();
    templates::TemplateCipher_Encipher(*cipher, content, length);
  }
  return rc;
}

int TemplateArray_Load(const uint8_t* data, int len, const TemplateCodec& codec, TemplateSet& set) {
  if (!data || len <= 0) return QORVI_INVALID_PARAMETER;
  return Parse(std::span<const uint8_t>(data, size_t(len)), codec, set);
}

}  // namespace tg::sdk
