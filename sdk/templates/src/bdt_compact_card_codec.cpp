// The BER-TLV compact card template: tag 7F 2E, its length, tag 81, its
// length, then 3-byte compact-card minutiae in 0.1 mm.
#include "tg/templates/bdt_compact_card_codec.hpp"

#include <algorithm>

#include "minutia_encoding.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/templates/iso19794_2_2005_codec.hpp"

namespace tg::templates {
namespace {

constexpr size_t kShortFormHeader = 5;  // 7F 2E L 81 L
constexpr size_t kLongFormHeader = 7;   // 7F 2E 81 L 81 81 L
constexpr uint8_t kBerShortFormLimit = 0x80;

int WrittenCount(const TemplateSet& set) {
  return set.viewCount ? std::min<int>(set.views[0].minutiaeCount, kBdtMaxWritten) : 0;
}

bool ShortForm(int count) { return size_t(3 * count + 2) <= kBdtShortFormMaxOuter; }

// A BER length in short form, 0x81 and one byte, or 0x82 and two bytes;
// lengthBytes counts the bytes of the length field itself.
bool ReadBerLength(ByteReader& in, size_t& length, size_t& lengthBytes) {
  uint8_t first = 0;
  if (!in.U8(first)) return false;
  if (first < kBerShortFormLimit) {
    length = first;
    lengthBytes = 1;
    return true;
  }
  if (first == kBerLongForm1) {
    uint8_t b = 0;
    lengthBytes = 2;
    if (!in.U8(b)) return false;
    length = b;
    return true;
  }
  uint16_t w = 0;
  lengthBytes = 3;
  if (first != kBerLongForm2 || !in.U16be(w)) return false;
  length = w;
  return true;
}

class BdtCodec final : public TemplateCodec {
 public:
  size_t Size(const TemplateSet& set, bool) const override {
    return BdtCompactTemplate_HeaderLength(set) + size_t(WrittenCount(set)) * kCompactCardMinutiaBytes;
  }
  int Write(const TemplateSet& set, bool withExtData, std::span<uint8_t> out) const override;
  int Read(std::span<const uint8_t> data, TemplateSet& set) const override;

 private:
  static int ReadLengths(ByteReader& in, size_t& innerLength);
  static int ReadMinutiae(ByteReader& in, size_t count, TemplateSet& set);
};

int BdtCodec::Write(const TemplateSet& set, bool withExtData, std::span<uint8_t> out) const {
  if (out.size() < Size(set, withExtData)) return status::kNoRoom;
  const int n = WrittenCount(set);
  const uint8_t inner = uint8_t(3 * n);
  uint8_t* p = out.data();
  *p++ = kBdtTag0;
  *p++ = kBdtTag1;
  if (ShortForm(n)) {
    *p++ = uint8_t(inner + 2);
  } else {
    *p++ = kBerLongForm1;
    *p++ = uint8_t(inner + 3);
  }
  *p++ = kBdtInnerTag;
  if (!ShortForm(n)) *p++ = kBerLongForm1;
  *p++ = inner;
  const MinutiaEncoding& enc = MinutiaEncoding_For(RecordFormat::CompactCard);
  for (int i = 0; i < n; ++i, p += enc.bytes) {
    const EncodedMinutia m =
        Minutia_ToUnits(set.views[0].minutiae[i], enc.units, set.header.xResolution, set.header.yResolution);
    if (!enc.encode(m, p)) return status::kOutOfRange;
  }
  return status::kOk;
}

int BdtCodec::ReadLengths(ByteReader& in, size_t& innerLength) {
  uint8_t tag0 = 0, tag1 = 0, innerTag = 0;
  size_t outer = 0, outerBytes = 0, innerBytes = 0;
  in.U8(tag0);
  in.U8(tag1);
  if (!in.Ok() || tag0 != kBdtTag0 || tag1 != kBdtTag1) return status::kBadHeader;
  if (!ReadBerLength(in, outer, outerBytes) || 2 + outerBytes + outer > in.size()) return status::kBadHeader;
  if (!in.U8(innerTag) || innerTag != kBdtInnerTag) return status::kBadHeader;
  if (!ReadBerLength(in, innerLength, innerBytes)) return status::kBadHeader;
  if (outer != 1 + innerBytes + innerLength || innerLength % kCompactCardMinutiaBytes != 0) return status::kBadHeader;
  return status::kOk;
}

int BdtCodec::ReadMinutiae(ByteReader& in, size_t count, TemplateSet& set) {
  const MinutiaEncoding& enc = MinutiaEncoding_For(RecordFormat::CompactCard);
  ViewSlot& view = set.views[0];
  view = ViewSlot{};
  view.fingerQuality = kBdtFingerQuality;
  view.minutiaeCount = uint8_t(std::min<size_t>(count, kMaxViewMinutiae));
  for (int i = 0; i < view.minutiaeCount; ++i) {
    const uint8_t* bytes = nullptr;
    EncodedMinutia m{};
    if (!in.View(enc.bytes, &bytes)) return status::kBadHeader;
    if (!enc.decode(bytes, m) || !Minutia_FromUnits(m, enc.units, enc.units, view.minutiae[i])) {
      return status::kBadContent;
    }
  }
  return status::kOk;
}

int BdtCodec::Read(std::span<const uint8_t> data, TemplateSet& set) const {
  TemplateSet_Reset(set);
  if (data.size() < kBdtMinBytes) return status::kNoData;
  ByteReader in(data);
  size_t innerLength = 0;
  if (const int rc = ReadLengths(in, innerLength); rc != status::kOk) return rc;
  RecordHeader_New(set.header, kBdtImageSide, kBdtImageSide);
  set.blocks[0].blockLength = 0;
  if (const int rc = ReadMinutiae(in, innerLength / kCompactCardMinutiaBytes, set); rc != status::kOk) {
    TemplateSet_Reset(set);
    return rc;
  }
  set.viewCount = 1;
  set.header.viewCount = 1;
  constexpr bool kWithExtData = true;
  set.header.recordLength = uint32_t(Iso19794p2v2005Codec(RecordFormat::Record).Size(set, kWithExtData));
  return status::kOk;
}

}  // namespace

const TemplateCodec& BdtCompactCardCodec() {
  static const BdtCodec codec;
  return codec;
}

size_t BdtCompactTemplate_HeaderLength(const TemplateSet& set) {
  return ShortForm(WrittenCount(set)) ? kShortFormHeader : kLongFormHeader;
}

}  // namespace tg::templates
