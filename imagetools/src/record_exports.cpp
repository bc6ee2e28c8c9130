// The ANSI/NIST-ITL 1-2011 record exports: a Type-1 record kept between
// calls (reset, content list, export), and Type-14 and Type-4 records built
// in one call. Every refusal returns QORVI_IT_FAILED and writes nothing;
// what the standard does not allow in a field is refused, never written.
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "tg/an2k/binary_record.hpp"
#include "tg/an2k/content_field.hpp"
#include "tg/an2k/record_format.hpp"
#include "tg/an2k/tagged_record.hpp"
#include "tg/common/export_boundary.hpp"
#include "tg/imagetools/image_header.hpp"

namespace {

using tg::an2k::ContentEntry;
using tg::an2k::Items;
using tg::an2k::TaggedRecord;

// The tagged text a builder holds (every field but LEN, without the image).
constexpr size_t kMaxBuilderText = 1024;
// The content list: its count has at most two digits, and the whole field
// 1.003 at most this many bytes.
constexpr size_t kMaxContentEntries = 99;
constexpr size_t kMaxContentFieldText = 800;

constexpr const char* kVersion2011 = "0502";
// 1.004: letters only.
constexpr size_t kMaxTransactionTypeChars = 16;
// 14.020.
constexpr size_t kMaxCommentChars = 126;
// 14.903: a MAC address ('M') or a processor id ('P') and what follows it.
constexpr size_t kMinDeviceIdChars = 13;
constexpr size_t kMaxDeviceIdChars = 16;
// 14.006 and 14.007, in pixels.
constexpr int kMinLineLength = 10;
constexpr int kMaxLineLength = 99999;
// Native scanning and transmitting resolutions (pixels per millimetre) of a
// transaction with or without 500 ppi fingerprint images.
constexpr const char* kResolution500Ppi = "19.69";
constexpr const char* kResolutionNone = "00.00";

constexpr int kType14Resolution = 500;
// Field 14.022: a quality score 1-5, 254 (none computed) or 255 (none could
// be computed); the callers' 0 and below mean none.
constexpr int kNoQualityScore = 254;
constexpr int kQualityNotComputable = 255;
constexpr int kCompressionNone = 0;

// The Type-1 record between Qorvi_ANSIRecord1_Reset and the exports.
struct Type1State {
  std::mutex lock;
  std::optional<TaggedRecord> fields;  // 1.004 to 1.009; none until a reset succeeds
  std::vector<ContentEntry> list;      // the records of the transaction, in order
};

Type1State& SharedType1State() {
  static Type1State state;
  return state;
}

// The record types a transaction of this version may list in 1.003: 2, 4,
// 7 to 22, 98 and 99 (Types 3, 5 and 6 are withdrawn, 23 to 97 reserved).
bool ListableType(int type) { return type == 2 || type == 4 || (type >= 7 && type <= 22) || type == 98 || type == 99; }

// 1.004: one to 16 letters.
bool TransactionTypeText(const char* text) {
  if (!text) return false;
  const size_t n = strnlen(text, kMaxTransactionTypeChars + 1);
  return n >= 1 && n <= kMaxTransactionTypeChars && tg::an2k::An2k_IsAlphabetic({text, n});
}

bool AgencyText(const char* text) { return text && tg::an2k::An2k_IsAgencyText(text); }

// The texts of a Type-14 record: the source agency (mandatory, 14.004), the
// device unique identifier (optional, 14.903) and the comment (optional,
// 14.020); an empty optional text leaves its field out.
bool Type14Texts(const char* src, const char* dui, const char* com) {
  if (!src || !*src || !dui || !com || strnlen(com, kMaxCommentChars + 1) > kMaxCommentChars) return false;
  const size_t n = strnlen(dui, kMaxDeviceIdChars + 1);
  return n == 0 || (n >= kMinDeviceIdChars && n <= kMaxDeviceIdChars && (dui[0] == 'M' || dui[0] == 'P') &&
                    tg::an2k::An2k_IsPrintableAscii({dui, n}));
}

// Finger position: the callers' 0-9 are the standard's 1-10; 0 for unknown.
int FingerCode(unsigned fgp) { return fgp <= 9 ? static_cast<int>(fgp) + 1 : 0; }

bool Rec_AddTextField(TaggedRecord& r, int field, const char* text) { return text && r.AddText(field, text); }

bool Rec_AddOptionalField(TaggedRecord& r, int field, const char* text) {
  return text && r.AddOptionalText(field, text);
}

bool Rec_AddType14Number(TaggedRecord& r, int field, long long number) { return r.AddNumber(field, number); }

bool Rec_AddType14Subfields(TaggedRecord& r, int field, int number, const std::string& text) {
  return r.AddItems(field, {std::to_string(number), text});
}

bool Rec_AddDateField(TaggedRecord& r, int year, int month, int day) { return r.AddDate(5, year, month, day); }

// Field 1.003: "1" and the number of records, then each record's type and IDC.
std::vector<Items> ContentField(const std::vector<ContentEntry>& list) {
  return tg::an2k::An2k_ContentField(list, tg::an2k::IdcSpelling::Plain);
}

size_t ContentFieldSize(const std::vector<ContentEntry>& list) {
  TaggedRecord r(1);
  r.AddSubfields(3, ContentField(list));
  return r.TextSize();
}

// Writes the record when it fits outSize; a record longer than an int can
// report is refused like one that does not fit.
int Rec_Export(const TaggedRecord& r, void* out, int outSize, int* outLength) {
  const size_t length = r.Length();
  if (length > static_cast<size_t>(INT_MAX) || length > static_cast<size_t>(outSize)) return QORVI_IT_FAILED;
  size_t written = 0;
  if (!r.Write({static_cast<uint8_t*>(out), length}, written)) return QORVI_IT_FAILED;
  *outLength = static_cast<int>(written);
  return QORVI_IT_OK;
}

// A transaction holds at least one record besides its Type-1 record, so a
// list left empty is refused.
int Rec_ExportType1(Type1State& s, void* out, int outSize, int* outLength) {
  if (!s.fields || s.list.empty()) return QORVI_IT_FAILED;
  bool hasType4 = false;
  for (const ContentEntry& e : s.list) hasType4 = hasType4 || e.recordType == 4;
  const char* resolution = hasType4 ? kResolution500Ppi : kResolutionNone;
  TaggedRecord r(1);
  const bool built = r.AddText(2, kVersion2011) && r.AddSubfields(3, ContentField(s.list)) && r.Append(*s.fields) &&
                     r.AddText(11, resolution) && r.AddText(12, resolution);
  if (!built) return QORVI_IT_FAILED;
  return Rec_Export(r, out, outSize, outLength);
}

// The value of 14.022's quality item, or -1 for a code the field cannot take.
int QualityScore(int nqm) {
  if (nqm <= 0) return kNoQualityScore;
  if (nqm <= 5 || nqm == kNoQualityScore || nqm == kQualityNotComputable) return nqm;
  return -1;
}

// Width and height (14.006, 14.007): from the image's own header for WSQ and
// JPEG 2000, as the Type-4 record takes them; for uncompressed data the
// caller's, when they account for every byte at 8 bits per pixel. Codes whose
// header is not read (JPEGB, JPEGL, PNG) give no size. The fields take 10 to
// 99,999 pixels.
bool Type14Size(int cga, std::span<const uint8_t> image, int hll, int vll, int& width, int& height) {
  if (cga == kCompressionNone) {
    if (hll <= 0 || vll <= 0 || static_cast<long long>(hll) * vll != static_cast<long long>(image.size())) return false;
    width = hll;
    height = vll;
  } else {
    tg::imagetools::ImageSize size;
    if (!tg::imagetools::ImageHeader_Size(cga, image, size)) return false;
    width = size.width;
    height = size.height;
  }
  const auto fits = [](int pixels) { return pixels >= kMinLineLength && pixels <= kMaxLineLength; };
  return fits(width) && fits(height);
}

const char* AmputationCode(int amp) { return amp == 1 ? "SR" : amp == 2 ? "XX" : "UP"; }

// Only allocation can throw here.
template <typename Body>
int Guarded(Body body) {
  return tg::Boundary_Guard([] { return QORVI_IT_FAILED; }, body);
}

}  // namespace

QORVI_IT_API int Qorvi_ANSIRecord1_Reset(const char* dai, const char* ori, const char* tcn, const char* tot, int year,
                                         int month, int day) {
  return Guarded([&]() -> int {
    Type1State& s = SharedType1State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.fields.reset();
    s.list.clear();
    if (!TransactionTypeText(tot) || !AgencyText(dai) || !AgencyText(ori) || !AgencyText(tcn)) return QORVI_IT_FAILED;
    TaggedRecord fields(1, kMaxBuilderText);
    const bool built = Rec_AddTextField(fields, 4, tot) && Rec_AddDateField(fields, year, month, day) &&
                       Rec_AddTextField(fields, 7, dai) && Rec_AddTextField(fields, 8, ori) &&
                       Rec_AddTextField(fields, 9, tcn);
    if (!built) return QORVI_IT_FAILED;
    s.fields = std::move(fields);
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ANSIRecord1_AddRecord(int recordType, int idc) {
  return Guarded([&]() -> int {
    Type1State& s = SharedType1State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!ListableType(recordType) || !tg::an2k::An2k_IsIdc(idc) || s.list.size() >= kMaxContentEntries)
      return QORVI_IT_FAILED;
    // The list changes only once the longer one is known to fit.
    std::vector<ContentEntry> list = s.list;
    list.push_back({recordType, idc});
    if (ContentFieldSize(list) > kMaxContentFieldText) return QORVI_IT_FAILED;
    s.list.swap(list);
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ANSIRecord1_Export2011(char* out, int outSize, int* outLength) {
  if (!out || outSize <= 0 || !outLength) return QORVI_IT_FAILED;
  return Guarded([&]() -> int {
    Type1State& s = SharedType1State();
    std::lock_guard<std::mutex> hold(s.lock);
    return Rec_ExportType1(s, out, outSize, outLength);
  });
}

QORVI_IT_API int Qorvi_ANSIRecord14_Export2011(char* out, int outSize, int* outLength, int idc, unsigned fgp, int nqm,
                                               int amp, const char* src, const char* dui, const char* com, int year,
                                               int month, int day, int hll, int vll, int cga, const void* image,
                                               int imageLength) {
  return Guarded([&]() -> int {
    if (!out || outSize <= 0 || !outLength || !image || imageLength <= 0 || !tg::an2k::An2k_IsIdc(idc) || hll < 0 ||
        vll < 0 || !Type14Texts(src, dui, com))
      return QORVI_IT_FAILED;
    const char* compression = tg::an2k::An2k_CompressionName(cga);
    const int quality = QualityScore(nqm);
    if (!compression || quality < 0) return QORVI_IT_FAILED;
    const std::span<const uint8_t> data(static_cast<const uint8_t*>(image), static_cast<size_t>(imageLength));
    int width = 0, height = 0;
    if (!Type14Size(cga, data, hll, vll, width, height)) return QORVI_IT_FAILED;
    const int f = FingerCode(fgp);
    TaggedRecord r(14, kMaxBuilderText);
    bool built = Rec_AddType14Number(r, 2, idc) && Rec_AddType14Number(r, 3, 0) && Rec_AddTextField(r, 4, src) &&
                 Rec_AddDateField(r, year, month, day) && Rec_AddType14Number(r, 6, width) &&
                 Rec_AddType14Number(r, 7, height) && Rec_AddType14Number(r, 8, 1) &&
                 Rec_AddType14Number(r, 9, kType14Resolution) && Rec_AddType14Number(r, 10, kType14Resolution) &&
                 Rec_AddTextField(r, 11, compression) && Rec_AddType14Number(r, 12, 8) &&
                 Rec_AddType14Number(r, 13, f) && Rec_AddType14Number(r, 16, kType14Resolution) &&
                 Rec_AddType14Number(r, 17, kType14Resolution);
    if (built && amp != 0) built = Rec_AddType14Subfields(r, 18, f, AmputationCode(amp));
    built = built && Rec_AddOptionalField(r, 20, com) && Rec_AddType14Subfields(r, 22, f, std::to_string(quality)) &&
            Rec_AddType14Number(r, 31, 30) && Rec_AddType14Number(r, 901, 3) && Rec_AddOptionalField(r, 903, dui) &&
            r.SetBinaryField(999, data);
    if (!built) return QORVI_IT_FAILED;
    return Rec_Export(r, out, outSize, outLength);
  });
}

QORVI_IT_API int Qorvi_ANSIRecord4_Export2011(unsigned char* out, int outSize, int* reserved, int idc, unsigned fgp,
                                              int gca, const void* image, int imageLength) {
  (void)reserved;
  return Guarded([&]() -> int {
    if (!out || outSize <= 0 || !image || imageLength <= 0 || !tg::an2k::An2k_IsIdc(idc) || gca < 0 || gca > 255)
      return QORVI_IT_FAILED;
    const std::span<const uint8_t> data(static_cast<const uint8_t*>(image), static_cast<size_t>(imageLength));
    tg::imagetools::ImageSize size;
    if (!tg::imagetools::ImageHeader_Size(gca, data, size)) return QORVI_IT_FAILED;
    if (static_cast<long long>(tg::an2k::kType4HeaderBytes) + imageLength > outSize) return QORVI_IT_FAILED;
    tg::an2k::Type4Header header;
    header.idc = static_cast<uint8_t>(idc);
    header.fgp[0] = static_cast<uint8_t>(FingerCode(fgp));
    header.hll = size.width;
    header.vll = size.height;
    header.gca = static_cast<uint8_t>(gca);
    size_t written = 0;
    return tg::an2k::An2k_WriteType4(header, data, {out, static_cast<size_t>(outSize)}, written) ? QORVI_IT_OK
                                                                                                 : QORVI_IT_FAILED;
  });
}
