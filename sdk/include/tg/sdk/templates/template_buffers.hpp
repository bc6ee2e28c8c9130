// Template records in and out of QorviBuffers (enciphered when a session key
// is set) and of caller arrays (never enciphered).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qorvi.h"
#include "tg/templates/template_cipher.hpp"
#include "tg/templates/template_codec.hpp"
#include "tg/templates/template_set.hpp"

namespace tg::sdk {

// The largest encoding of a TemplateSet: 30 views of 100 record-format
// minutiae, each with a block of 1023 data bytes (larger blocks are not
// kept). Every record is written into a staging area of this size first.
inline constexpr size_t kMaxTemplateBytes =
    templates::kRecordHeaderBytes +
    size_t(templates::kMaxViews) * (templates::kViewHeaderBytes + templates::kBlockAreaLengthBytes +
                                    size_t(templates::kMaxViewMinutiae) * templates::kRecordMinutiaBytes +
                                    templates::kBlockHeaderBytes + templates::kMaxBlockData - 1);

// The record codec a TemplateFormat argument names: 1 normal card, 2
// compact card, any other value the standard record.
const templates::TemplateCodec& TemplateFormat_Codec(int format);

// Writes the encoding of the set into out: its block is made room for the
// enciphered length (the old content is not kept), the length becomes the
// record size, and with a session key set in cipher (null: never) the record
// is padded with zeros to a multiple of 8 bytes and enciphered in place.
// QORVI_OK; QORVI_MINUTIA_OUTSIDE when a coordinate does not fit the
// format (out unchanged); the buffer's QORVI_SIZE_TOO_LARGE or
// QORVI_NO_MEMORY.
int TemplateBuffer_Save(QorviBuffer& out, const templates::TemplateCodec& codec, const templates::TemplateSet& set,
                        bool withExtData, const templates::TemplateCipher* cipher);

// Writes the encoding into data, which must hold the size written to *len;
// with data null only the size is given. QORVI_OK or QORVI_MINUTIA_OUTSIDE.
int TemplateArray_Save(uint8_t* data, int& len, const templates::TemplateCodec& codec,
                       const templates::TemplateSet& set, bool withExtData);

// Reads the record in the buffer into the set, after deciphering it in place
// when a session key is set in cipher and its length is a multiple of 8.
// QORVI_OK; QORVI_INVALID_PARAMETER for a null record, no storage, or a
// length not positive or beyond its block; QORVI_TEMPLATE_INVALID when the
// bytes do not parse (the set then has no views, and a buffer deciphered for
// nothing is enciphered back, so the caller's record is kept as it was).
int TemplateBuffer_Load(QorviBuffer* rec, const templates::TemplateCodec& codec, templates::TemplateSet& set,
                        const templates::TemplateCipher* cipher);

// Reads len bytes of a clear record. QORVI_OK; QORVI_INVALID_PARAMETER for
// null data or len not positive; QORVI_TEMPLATE_INVALID.
int TemplateArray_Load(const uint8_t* data, int len, const templates::TemplateCodec& codec,
                       templates::TemplateSet& set);

}  // namespace tg::sdk
