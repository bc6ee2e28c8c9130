#include "tg/enrollment/itl2007_export.hpp"

#include <ctime>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tg/an2k/binary_record.hpp"
#include "tg/an2k/content_field.hpp"
#include "tg/an2k/record_format.hpp"
#include "tg/an2k/tagged_record.hpp"
#include "tg/platform/replacement_file.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::enrollment {

namespace {

using an2k::ContentEntry;
using an2k::TaggedRecord;

constexpr const char* kVersion2007 = "0400";
constexpr const char* kTransactionType = "ATP";
constexpr const char* kControlNumber = "0000000000Z";
// Native scanning and nominal transmitting resolution, pixels per millimetre.
constexpr const char* kResolution = "19.68";
constexpr const char* kDomainName = "INT-I";
constexpr const char* kDomainVersion = "5.00";
constexpr const char* kType2Idc = "00";
constexpr int kType2Record = 2;
constexpr int kType4Record = 4;
constexpr uint8_t kGcaNone = 0;
constexpr uint8_t kGcaWsq = 1;
constexpr int kMaxLineLength = 0xFFFF;

bool UsesWsq(float rate) { return rate >= kMinWsqRate && rate <= kMaxWsqRate; }

std::vector<int> ExportedPositions(SubjectImages& images) {
  const bool slaps = images.State(itl2007::kBothThumbs) > 0 || images.State(itl2007::kRightFour) > 0 ||
                     images.State(itl2007::kLeftFour) > 0;
  std::vector<int> positions;
  for (int p = slaps ? itl2007::kFirstRolled : 0; p < itl2007::kPositions; ++p)
    if (images.State(p) > 0) positions.push_back(p);
  return positions;
}

bool BuildType1(size_t entries, const char* dai, const char* ori, const TransactionDates& dates, TaggedRecord& r) {
  std::vector<ContentEntry> listed{{kType2Record, 0}};
  for (size_t k = 0; k < entries; ++k) listed.push_back({kType4Record, int(k)});
  return r.AddText(2, kVersion2007) &&
         r.AddSubfields(3, an2k::An2k_ContentField(listed, an2k::IdcSpelling::TwoDigits)) &&
         r.AddText(4, kTransactionType) && r.AddText(5, dates.local) && r.AddText(7, dai) && r.AddText(8, ori) &&
         r.AddText(9, kControlNumber) && r.AddText(11, kResolution) && r.AddText(12, kResolution) &&
         r.AddItems(13, {kDomainName, kDomainVersion}) && r.AddText(14, dates.utc + "000000Z");
}

// The subject's fields of the Type-2 record: the set ones of the subject in
// ascending order, then the generic fields in ascending order after 2.076,
// whatever their numbers. A set text that is empty leaves its field out (the
// standard writes no empty field). A generic field may not take the number of
// a field the subject writes (a record holds each field once).
bool BuildType2(const SubjectRecord& s, TaggedRecord& r) {
  const SubjectRecord::TextFields& t = s.Texts();
  const SubjectRecord::GivenFields& f = s.Flags();
  struct Standard {
    int field;
    bool set;
    std::string value;
  };
  const Standard standard[] = {
      {30, f.name, t.name2 + "/" + t.name1},
      {32, f.address, t.address},
      {35, f.birth, t.birthDate},
      {37, f.birth, "__/" + t.birth1 + "/" + t.birth2},
      {38, f.birth, "__/" + t.birth3},
      {39, f.birth, t.birth4},
      {41, f.height, "M" + t.height},
      {43, f.hair, t.hair},
      {49, f.occupation, t.occupation},
      {75, f.family, t.family1},
      {76, f.family, t.family2},
  };
  if (!r.AddText(2, kType2Idc) || !r.AddText(3, kVersion2007)) return false;
  for (const Standard& f : standard)
    if (f.set && !r.AddOptionalText(f.field, f.value)) return false;
  for (int field = kFirstFreeGenericField; field < kGenericFields; ++field) {
    const std::optional<std::string>& generic = s.Generic(field);
    if (!generic) continue;
    for (const Standard& f : standard)
      if (f.set && !f.value.empty() && f.field == field) return false;
    if (!r.AddText(field, *generic)) return false;
  }
  return true;
}

bool BuildType4(SubjectImages& images, int position, int idc, float wsqRate, std::vector<uint8_t>& record) {
  GreyImage image;
  if (!images.Read(position, image) || image.width <= 0 || image.height <= 0 || image.width > kMaxLineLength ||
      image.height > kMaxLineLength || image.pixels.size() != size_t(image.width) * size_t(image.height))
    return false;
  const ImpressionCode code = Itl2007_ImpressionCode(position);
  an2k::Type4Header h;
  h.idc = uint8_t(idc);
  h.imp = uint8_t(code.imp);
  h.fgp[0] = uint8_t(code.fgp);
  h.hll = uint16_t(image.width);
  h.vll = uint16_t(image.height);
  h.gca = UsesWsq(wsqRate) ? kGcaWsq : kGcaNone;
  if (h.gca == kGcaNone) {
    record = an2k::An2k_Type4Bytes(h, image.pixels);
  } else {
    std::vector<uint8_t> stream;
    if (wsq::Wsq_Encode(image.pixels.data(), image.width, image.height, wsqRate, nullptr, stream) != wsq::Status::Ok)
      return false;
    record = an2k::An2k_Type4Bytes(h, stream);
  }
  return !record.empty();
}

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::string DateOf(const std::tm& t) { return an2k::An2k_FormatDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

}  // namespace

TransactionDates SystemTransactionDates() {
  const std::time_t now = std::time(nullptr);
  std::tm local{}, utc{};
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  return {DateOf(local), DateOf(utc)};
}

ImpressionCode Itl2007_ImpressionCode(int position) {
  if (position >= 0 && position < itl2007::kFirstRolled) return {0, position + 1};
  if (position >= itl2007::kFirstRolled && position < itl2007::kRightFour) return {1, position - 9};
  switch (position) {
    case itl2007::kRightFour:
      return {0, 13};
    case itl2007::kLeftFour:
      return {0, 14};
    case itl2007::kBothThumbs:
      return {0, 15};
    case 23:
      return {10, 25};
    case 24:
      return {10, 27};
    default:
      return {0, 0};
  }
}

bool Itl2007_Build(const SubjectRecord& subject, SubjectImages& images, const char* dai, const char* ori, float wsqRate,
                   const TransactionDates& dates, std::vector<uint8_t>& transaction) {
  transaction.clear();
  if (!dai || !ori || !an2k::An2k_IsAgencyText(dai) || !an2k::An2k_IsAgencyText(ori)) return false;
  const std::vector<int> positions = ExportedPositions(images);
  TaggedRecord type1(1), type2(kType2Record);
  if (!BuildType1(positions.size(), dai, ori, dates, type1) || !BuildType2(subject, type2)) return false;
  Append(transaction, type1.Bytes());
  Append(transaction, type2.Bytes());
  std::vector<uint8_t> record;
  for (size_t k = 0; k < positions.size(); ++k) {
    if (!BuildType4(images, positions[k], int(k), wsqRate, record)) {
      transaction.clear();
      return false;
    }
    Append(transaction, record);
  }
  return true;
}

int Itl2007_Export(const SubjectRecord& subject, SubjectImages& images, const char* path, const char* dai,
                   const char* ori, float wsqRate, const DateSource& dates) {
  if (!path || !*path) return kSubjectRefused;
  std::vector<uint8_t> transaction;
  if (!Itl2007_Build(subject, images, dai, ori, wsqRate, dates(), transaction)) return kSubjectRefused;
  platform::ReplacementFile file(path);
  if (file.Fd() < 0 || !file.Write(transaction.data(), transaction.size()) || !file.Commit()) return kSubjectRefused;
  return kSubjectOk;
}

}  // namespace tg::enrollment
