// The shared pieces of every record: LEN as a fix-point of its own digits,
// dates, IDCs, character types, separators and the compression names.
#include <gtest/gtest.h>

#include "tg/an2k/record_format.hpp"

namespace tg::an2k {
namespace {

TEST(An2kFormat, LengthCountsItsOwnDigits) {
  struct Case {
    int type;
    size_t rest;
    size_t len;
  };
  // LEN = rest + tag "<type>.001:" + GS + its own digits.
  for (const Case& c : {
           Case{1, 0, 8},     // "1.001:8" GS: a record of nothing but LEN
           Case{1, 1, 9},     // the largest one-digit LEN
           Case{1, 2, 11},    // 2 + 7 + 1 = 10 needs two digits
           Case{1, 90, 99},   // the largest two-digit LEN
           Case{1, 91, 101},  // 91 + 1 + 6 + 2 = 100 needs three digits
           Case{1, 92, 102},
           Case{14, 89, 99},  // "14.001:" is one byte longer
           Case{14, 90, 101},
           Case{2, 989, 999},
           Case{2, 990, 1001},
           Case{99, 99986, 99999},
           Case{99, 99987, 100001},
       }) {
    EXPECT_EQ(An2k_TaggedLength(c.type, c.rest), c.len) << "type " << c.type << ", rest " << c.rest;
  }
}

TEST(An2kFormat, LengthIsConsistentAcrossEveryPowerOfTen) {
  // Whatever the rest, the digits written must be the digits counted.
  for (int type : {1, 14}) {
    for (size_t rest = 0; rest < 20000; ++rest) {
      const size_t len = An2k_TaggedLength(type, rest);
      ASSERT_EQ(len, rest + size_t(An2k_Digits(size_t(type))) + 6 + size_t(An2k_Digits(len))) << rest;
    }
  }
}

TEST(An2kFormat, DatesAreDaysOfTheCalendar) {
  struct Case {
    int year, month, day;
    const char* text;  // "" when refused
  };
  for (const Case& c : {
           Case{2024, 3, 7, "20240307"},
           Case{999, 12, 31, "09991231"},
           Case{1, 1, 1, "00010101"},
           Case{9999, 12, 31, "99991231"},
           Case{2024, 2, 29, "20240229"},  // leap year
           Case{2000, 2, 29, "20000229"},
           // Anything that is no day, or would not be eight digits, is refused
           // rather than written.
           Case{0, 0, 0, ""},
           Case{0, 1, 1, ""},
           Case{10000, 1, 1, ""},
           Case{-1, 1, 1, ""},
           Case{2024, 0, 1, ""},
           Case{2024, 13, 1, ""},
           Case{2024, 100, 1, ""},
           Case{2024, 1, 0, ""},
           Case{2024, 1, 32, ""},
           Case{2024, 1, -1, ""},
           Case{2024, 4, 31, ""},
           Case{2023, 2, 29, ""},
           Case{1900, 2, 29, ""},
       }) {
    EXPECT_EQ(An2k_FormatDate(c.year, c.month, c.day), c.text) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(An2k_IsDate(c.year, c.month, c.day), *c.text != 0) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(An2kFormat, IdcHasTwoDigits) {
  for (int idc : {0, 1, 99}) EXPECT_TRUE(An2k_IsIdc(idc)) << idc;
  for (int idc : {-1, 100, 255, 1000}) EXPECT_FALSE(An2k_IsIdc(idc)) << idc;
}

TEST(An2kFormat, CharacterTypes) {
  EXPECT_TRUE(An2k_IsAlphabetic("ABCXYZabcxyz"));
  EXPECT_TRUE(An2k_IsAlphabetic(""));
  for (const char* t : {"CAR1", "C R", "C-R", "C\xC0R", "@", "[", "`", "{"}) EXPECT_FALSE(An2k_IsAlphabetic(t)) << t;

  EXPECT_TRUE(An2k_IsPrintableAscii(" !09AZaz~.,/-"));
  EXPECT_TRUE(An2k_IsPrintableAscii(""));
  for (const char* t : {"tab\tin", "new\nline", "del\x7F", "\x1F", "caf\xC3\xA9"})
    EXPECT_FALSE(An2k_IsPrintableAscii(t)) << t;

  // Agency identifiers: ANS of at least one character.
  EXPECT_TRUE(An2k_IsAgencyText(" "));
  EXPECT_TRUE(An2k_IsAgencyText("NY0303000"));
  EXPECT_FALSE(An2k_IsAgencyText(""));
  EXPECT_FALSE(An2k_IsAgencyText("NY\t03"));
}

TEST(An2kFormat, CompressionNamesOfTheStandard) {
  const char* expected[] = {"NONE", "WSQ20", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG"};
  for (int code = 0; code < 7; ++code) EXPECT_STREQ(An2k_CompressionName(code), expected[code]) << code;
  EXPECT_EQ(An2k_CompressionName(-1), nullptr);
  EXPECT_EQ(An2k_CompressionName(7), nullptr);
}

TEST(An2kFormat, SeparatorsAreTheFourControlBytes) {
  EXPECT_FALSE(An2k_HasSeparator("plain text, with 0x1B \x1B and 0x20"));
  for (char c : {'\x1C', '\x1D', '\x1E', '\x1F'})
    EXPECT_TRUE(An2k_HasSeparator(std::string("ab") + c + "cd")) << int(c);
}

}  // namespace
}  // namespace tg::an2k
