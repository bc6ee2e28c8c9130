#include "tg/enrollment/subject_record.hpp"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "tg/an2k/record_format.hpp"

namespace tg::enrollment {

namespace {

// A text a field can take: present, free of separators, within `limit`.
bool Fits(const char* text, size_t limit) {
  if (!text) return false;
  const size_t n = strnlen(text, limit + 1);
  return n <= limit && !an2k::An2k_HasSeparator({text, n});
}

bool AllFit(std::initializer_list<const char*> texts, size_t limit) {
  for (const char* t : texts)
    if (!Fits(t, limit)) return false;
  return true;
}

// "<second>/<first>" of a family pair.
std::string Pair(const char* first, const char* second) { return std::string(second) + "/" + first; }

}  // namespace

void SubjectRecord::Reset() {
  flags_ = {};
  for (auto& g : generic_) g.reset();
}

int SubjectRecord::SetName(const char* part1, const char* part2) {
  if (!AllFit({part1, part2}, kLongTextChars)) return kSubjectRefused;
  // Made whole before any field changes: a copy that fails leaves the record as it was.
  std::string name1 = part1, name2 = part2;
  texts_.name1 = std::move(name1);
  texts_.name2 = std::move(name2);
  flags_.name = true;
  return kSubjectOk;
}

int SubjectRecord::SetAddress(const char* text) {
  if (!Fits(text, kLongTextChars)) return kSubjectRefused;
  texts_.address = text;
  flags_.address = true;
  return kSubjectOk;
}

int SubjectRecord::SetBirth(int day, int month, int year, const char* t1, const char* t2, const char* t3,
                            const char* t4) {
  if (!an2k::An2k_IsDate(year, month, day)) return kSubjectRefused;
  if (!AllFit({t1, t2, t3}, kLongTextChars) || !Fits(t4, kShortTextChars)) return kSubjectRefused;
  std::string date = an2k::An2k_FormatDate(year, month, day), birth1 = t1, birth2 = t2, birth3 = t3, birth4 = t4;
  texts_.birthDate = std::move(date);
  texts_.birth1 = std::move(birth1);
  texts_.birth2 = std::move(birth2);
  texts_.birth3 = std::move(birth3);
  texts_.birth4 = std::move(birth4);
  flags_.birth = true;
  return kSubjectOk;
}

int SubjectRecord::SetFamily(const char* a, const char* b, const char* c, const char* d) {
  if (!AllFit({a, b, c, d}, kFamilyTextChars)) return kSubjectRefused;
  std::string first = Pair(a, b), second = Pair(c, d);
  if (first.size() > kFamilyTextChars || second.size() > kFamilyTextChars) return kSubjectRefused;
  texts_.family1 = std::move(first);
  texts_.family2 = std::move(second);
  flags_.family = true;
  return kSubjectOk;
}

int SubjectRecord::SetHeight(unsigned height) {
  texts_.height = std::to_string(height);
  flags_.height = true;
  return kSubjectOk;
}

int SubjectRecord::SetHair(const char* text) {
  if (!Fits(text, kShortTextChars)) return kSubjectRefused;
  texts_.hair = text;
  flags_.hair = true;
  return kSubjectOk;
}

int SubjectRecord::SetOccupation(const char* text) {
  if (!Fits(text, kShortTextChars)) return kSubjectRefused;
  texts_.occupation = text;
  flags_.occupation = true;
  return kSubjectOk;
}

int SubjectRecord::SetGenericField(int field, const char* text) {
  if (field < kFirstFreeGenericField || field >= kGenericFields) return kSubjectRefused;
  if (!text || !*text) {
    generic_[size_t(field)].reset();
    return kSubjectOk;
  }
  if (an2k::An2k_HasSeparator(text)) return kSubjectRefused;
  generic_[size_t(field)] = text;
  return kSubjectOk;
}

}  // namespace tg::enrollment
