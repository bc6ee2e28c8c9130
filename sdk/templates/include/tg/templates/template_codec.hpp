// Codecs of the TemplateSet, one per standard encoding, behind one interface:
// the ISO/IEC 19794-2:2005 finger minutiae record and its normal and compact
// card formats (each with the SDK's 24-byte record header), and the BER-TLV
// compact card template.
//
// Readers range-check every field of the outside bytes before they touch the
// set; a read that fails leaves the set with no views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tg::templates {

struct TemplateSet;

class TemplateCodec {
 public:
  virtual ~TemplateCodec() = default;

  // Bytes the encoding of the set takes (extended data only where the
  // encoding carries it).
  virtual size_t Size(const TemplateSet& set, bool withExtData) const = 0;

  // Writes the encoding into out. status::kOk; kNoRoom when out is smaller
  // than Size(); kOutOfRange when a coordinate or the image size does not fit
  // the format's fields (nothing sensible could be written).
  virtual int Write(const TemplateSet& set, bool withExtData, std::span<uint8_t> out) const = 0;

  // Parses data into the set. status::kOk, kNoData, kBadHeader or kBadContent.
  // Bytes after the encoded record (cipher padding) are ignored.
  virtual int Read(std::span<const uint8_t> data, TemplateSet& set) const = 0;
};

}  // namespace tg::templates
