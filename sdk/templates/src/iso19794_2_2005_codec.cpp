// The finger minutiae record of ISO/IEC 19794-2:2005 and its two card
// formats as this SDK writes and reads them: the same 24-byte header and view
// layout, with the size and resolution fields and the minutiae in the
// format's units.
#include "tg/templates/iso19794_2_2005_codec.hpp"

#include <algorithm>
#include <cstring>

#include "extended_data.hpp"
#include "minutia_encoding.hpp"
#include "tg/common/byte_reader.hpp"

namespace tg::templates {
namespace {

constexpr uint8_t kFormatId[4] = {'F', 'M', 'R', 0};
constexpr uint8_t kVersion[4] = {' ', '2', '0', 0};
constexpr uint32_t kWordMax = 0xFFFF;

class RecordCodec final : public TemplateCodec {
 public:
  explicit RecordCodec(const MinutiaEncoding& encoding) : enc_(encoding) {}
  size_t Size(const TemplateSet& set, bool withExtData) const override;
  int Write(const TemplateSet& set, bool withExtData, std::span<uint8_t> out) const override;
  int Read(std::span<const uint8_t> data, TemplateSet& set) const override;

 private:
  int WriteHeader(const TemplateSet& set, size_t length, uint8_t* out) const;
  int WriteView(const TemplateSet& set, int view, bool withExtData, uint8_t*& out) const;
  int ReadHeader(ByteReader& in, TemplateSet& set, uint16_t& xres, uint16_t& yres) const;
  int ReadView(ByteReader& in, uint16_t xres, uint16_t yres, ViewSlot& view) const;

  const MinutiaEncoding& enc_;
};

size_t RecordCodec::Size(const TemplateSet& set, bool withExtData) const {
  size_t length = kRecordHeaderBytes;
  for (int v = 0; v < set.viewCount; ++v) {
    const int n = std::min<int>(set.views[v].minutiaeCount, enc_.maxPerView);
    length += kViewHeaderBytes + size_t(n) * enc_.bytes + ExtendedArea_Size(set.blocks[v], withExtData);
  }
  return length;
}

int RecordCodec::Write(const TemplateSet& set, bool withExtData, std::span<uint8_t> out) const {
  const size_t length = Size(set, withExtData);
  if (out.size() < length) return status::kNoRoom;
  if (const int rc = WriteHeader(set, length, out.data()); rc != status::kOk) return rc;
  uint8_t* p = out.data() + kRecordHeaderBytes;
  for (int v = 0; v < set.viewCount; ++v) {
    if (const int rc = WriteView(set, v, withExtData, p); rc != status::kOk) return rc;
  }
  return status::kOk;
}

int RecordCodec::WriteHeader(const TemplateSet& set, size_t length, uint8_t* out) const {
  const RecordHeader& h = set.header;
  const uint16_t yres = h.yResolution ? h.yResolution : h.xResolution;
  const uint32_t width = Units_FromSet(h.width, enc_.units, h.xResolution);
  const uint32_t height = Units_FromSet(h.height, enc_.units, yres);
  if (width > kWordMax || height > kWordMax) return status::kOutOfRange;
  std::memcpy(out, kFormatId, 4);
  std::memcpy(out + 4, kVersion, 4);
  PutU32be(out + 8, uint32_t(length));
  std::memcpy(out + 12, h.captureEquipment, 2);
  PutU16be(out + 14, uint16_t(width));
  PutU16be(out + 16, uint16_t(height));
  PutU16be(out + 18, enc_.units);
  PutU16be(out + 20, enc_.units);
  out[22] = set.viewCount;
  out[23] = 0;
  return status::kOk;
}

int RecordCodec::WriteView(const TemplateSet& set, int view, bool withExtData, uint8_t*& out) const {
  const ViewSlot& v = set.views[view];
  const int n = std::min<int>(v.minutiaeCount, enc_.maxPerView);
  out[0] = v.fingerPosition;
  out[1] = v.viewImpression;
  out[2] = v.fingerQuality;
  out[3] = uint8_t(n);
  out += kViewHeaderBytes;
  for (int i = 0; i < n; ++i, out += enc_.bytes) {
    const EncodedMinutia m = Minutia_ToUnits(v.minutiae[i], enc_.units, set.header.xResolution, set.header.yResolution);
    if (!enc_.encode(m, out)) return status::kOutOfRange;
  }
  out += ExtendedArea_Write(set.blocks[view], withExtData, out);
  return status::kOk;
}

int RecordCodec::Read(std::span<const uint8_t> data, TemplateSet& set) const {
  TemplateSet_Reset(set);
  if (data.size() < kRecordHeaderBytes) return status::kNoData;
  ByteReader in(data);
  uint16_t xres = 0, yres = 0;
  if (const int rc = ReadHeader(in, set, xres, yres); rc != status::kOk) return rc;
  const int views = std::min<int>(set.header.viewCount, kMaxViews);
  for (int v = 0; v < views; ++v) {
    const int rc = ReadView(in, xres, yres, set.views[v]);
    const int rcBlock = rc == status::kOk ? ExtendedArea_Read(in, set.blocks[v]) : rc;
    if (rcBlock != status::kOk) {
      TemplateSet_Reset(set);
      return rcBlock;
    }
  }
  set.viewCount = uint8_t(views);
  set.header.viewCount = uint8_t(views);
  // The held length is that of the record format, so that later edits of the
  // set keep it right whatever format the set was read from.
  constexpr bool kWithExtData = true;
  set.header.recordLength = uint32_t(Iso19794p2v2005Codec(RecordFormat::Record).Size(set, kWithExtData));
  return status::kOk;
}

int RecordCodec::ReadHeader(ByteReader& in, TemplateSet& set, uint16_t& xres, uint16_t& yres) const {
  RecordHeader h{};
  uint16_t width = 0, height = 0;
  in.Bytes(h.formatId, 4);
  in.Bytes(h.version, 4);  // not checked: other editions' readers accept ours too
  in.U32be(h.recordLength);
  in.Bytes(h.captureEquipment, 2);
  in.U16be(width);
  in.U16be(height);
  in.U16be(xres);
  in.U16be(yres);
  in.U8(h.viewCount);
  in.U8(h.reserved);
  if (!in.Ok() || std::memcmp(h.formatId, kFormatId, 4) != 0) return status::kBadHeader;
  if (h.recordLength < kRecordHeaderBytes || h.recordLength > in.size()) return status::kBadHeader;
  if (width == 0 || height == 0 || xres < kMinReadResolution || yres < kMinReadResolution) return status::kBadHeader;
  const uint32_t setWidth = Units_ToSet(width, xres);
  const uint32_t setHeight = Units_ToSet(height, yres);
  // The size at 197 per centimetre must still be a size our own reader takes.
  if (setWidth == 0 || setHeight == 0 || setWidth > kWordMax || setHeight > kWordMax) return status::kBadHeader;
  h.width = uint16_t(setWidth);
  h.height = uint16_t(setHeight);
  h.xResolution = h.yResolution = kRecordResolution;
  set.header = h;
  return status::kOk;
}

int RecordCodec::ReadView(ByteReader& in, uint16_t xres, uint16_t yres, ViewSlot& view) const {
  uint8_t head[kViewHeaderBytes];
  if (!in.Bytes(head, kViewHeaderBytes)) return status::kBadContent;
  const int count = head[3];
  const int kept = std::min(count, kMaxViewMinutiae);
  view.fingerPosition = head[0];
  view.viewImpression = head[1];
  view.fingerQuality = head[2];
  view.minutiaeCount = uint8_t(kept);
  for (int i = 0; i < kept; ++i) {
    const uint8_t* bytes = nullptr;
    EncodedMinutia m{};
    if (!in.View(enc_.bytes, &bytes)) return status::kBadContent;
    if (!enc_.decode(bytes, m) || !Minutia_FromUnits(m, xres, yres, view.minutiae[i])) return status::kBadContent;
  }
  // Minutiae beyond 100 are skipped; the next view starts after all of them.
  return in.Skip(size_t(count - kept) * enc_.bytes) ? status::kOk : status::kBadContent;
}

}  // namespace

const TemplateCodec& Iso19794p2v2005Codec(RecordFormat format) {
  static const RecordCodec record(MinutiaEncoding_For(RecordFormat::Record));
  static const RecordCodec normalCard(MinutiaEncoding_For(RecordFormat::NormalCard));
  static const RecordCodec compactCard(MinutiaEncoding_For(RecordFormat::CompactCard));
  switch (format) {
    case RecordFormat::NormalCard:
      return normalCard;
    case RecordFormat::CompactCard:
      return compactCard;
    default:
      return record;
  }
}

}  // namespace tg::templates
