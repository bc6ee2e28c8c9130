// The subject's descriptive data that the ANSI/NIST-ITL 2007 transaction
// carries in its Type-2 record. The setters may be called in any order; each
// one sets its group's flag, and a reset clears the flags (and the generic
// fields) while the texts stay until the next setter overwrites them.
//
// A setter either takes all of its values or refuses (kSubjectRefused) and
// changes nothing: a null text, a text holding one of the record separators
// (FS, GS, RS, US, which would break the record apart), a text longer than
// its field holds, or a birth date that is no day of the calendar in years
// 1-9999 (31 April, 29 February 1900).
#pragma once

#include <array>
#include <optional>
#include <string>

namespace tg::enrollment {

inline constexpr int kSubjectOk = 0;
inline constexpr int kSubjectRefused = 18;

// The most characters each text takes.
inline constexpr size_t kLongTextChars = 299;    // names, address, birth texts 1-3
inline constexpr size_t kShortTextChars = 31;    // birth text 4, hair, occupation
inline constexpr size_t kFamilyTextChars = 207;  // each "b/a" pair of the family texts

// Generic Type-2 fields: numbers 0-99, of which 0-3 are refused since LEN,
// IDC and field 2.003 belong to the record itself.
inline constexpr int kGenericFields = 100;
inline constexpr int kFirstFreeGenericField = 4;

class SubjectRecord {
 public:
  void Reset();

  int SetName(const char* part1, const char* part2);
  int SetAddress(const char* text);
  int SetBirth(int day, int month, int year, const char* t1, const char* t2, const char* t3, const char* t4);
  int SetFamily(const char* a, const char* b, const char* c, const char* d);
  int SetHeight(unsigned height);
  int SetHair(const char* text);
  int SetOccupation(const char* text);
  // A null or empty text removes the field.
  int SetGenericField(int field, const char* text);

  // What the Type-2 record is built from.
  struct TextFields {
    std::string name1, name2, address;
    std::string birthDate;  // "YYYYMMDD"
    std::string birth1, birth2, birth3, birth4;
    std::string height, hair, occupation;
    std::string family1, family2;
  };
  struct GivenFields {
    bool name = false, birth = false, address = false, family = false, occupation = false, height = false, hair = false;
  };
  const TextFields& Texts() const { return texts_; }
  const GivenFields& Flags() const { return flags_; }
  const std::optional<std::string>& Generic(int field) const { return generic_[size_t(field)]; }

 private:
  TextFields texts_;
  GivenFields flags_;
  std::array<std::optional<std::string>, kGenericFields> generic_;
};

}  // namespace tg::enrollment
