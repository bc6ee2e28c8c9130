// The subject setters: what each one keeps, and the texts they refuse
// without touching what the record already holds.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "tg/enrollment/subject_record.hpp"

namespace tg::enrollment {
namespace {

std::string Text(size_t n) { return std::string(n, 'x'); }

TEST(SubjectRecord, SettersKeepTheirTextsAndFlags) {
  SubjectRecord r;
  EXPECT_EQ(r.SetName("ROSSI", "MARIO"), kSubjectOk);
  EXPECT_EQ(r.SetBirth(7, 3, 1975, "ROMA", "RM", "ITA", "IT"), kSubjectOk);
  EXPECT_EQ(r.SetFamily("ANNA", "BIANCHI", "LUCA", "ROSSI"), kSubjectOk);
  EXPECT_EQ(r.SetHeight(175), kSubjectOk);
  EXPECT_EQ(r.Texts().birthDate, "19750307");
  EXPECT_EQ(r.Texts().family1, "BIANCHI/ANNA");
  EXPECT_EQ(r.Texts().family2, "ROSSI/LUCA");
  EXPECT_EQ(r.Texts().height, "175");
  EXPECT_TRUE(r.Flags().name && r.Flags().birth && r.Flags().family && r.Flags().height);
  EXPECT_FALSE(r.Flags().address || r.Flags().hair || r.Flags().occupation);

  // A reset clears the flags and the generic fields; the texts stay.
  EXPECT_EQ(r.SetGenericField(50, "NOTE"), kSubjectOk);
  r.Reset();
  EXPECT_FALSE(r.Flags().name || r.Flags().birth || r.Flags().family || r.Flags().height);
  EXPECT_FALSE(r.Generic(50).has_value());
  EXPECT_EQ(r.Texts().name1, "ROSSI");
}

TEST(SubjectRecord, HeightAboveTheSignedRangeKeepsItsValue) {
  SubjectRecord r;
  r.SetHeight(4000000000u);
  EXPECT_EQ(r.Texts().height, "4000000000");
}

struct Refusal {
  const char* name;
  std::function<int(SubjectRecord&)> set;
};

TEST(SubjectRecord, RefusedTextsLeaveTheRecordAsItWas) {
  const std::string long300 = Text(300), short32 = Text(32), pair208 = Text(104);
  const Refusal cases[] = {
      {"name with GS", [](SubjectRecord& r) { return r.SetName("RO\x1DSSI", "M"); }},
      {"name of 300", [&](SubjectRecord& r) { return r.SetName("R", long300.c_str()); }},
      {"null name", [](SubjectRecord& r) { return r.SetName(nullptr, "M"); }},
      {"address with FS", [](SubjectRecord& r) { return r.SetAddress("VIA\x1C"); }},
      {"address of 300", [&](SubjectRecord& r) { return r.SetAddress(long300.c_str()); }},
      {"birth day 0", [](SubjectRecord& r) { return r.SetBirth(0, 1, 1990, "", "", "", ""); }},
      {"birth day 32", [](SubjectRecord& r) { return r.SetBirth(32, 1, 1990, "", "", "", ""); }},
      {"birth month 13", [](SubjectRecord& r) { return r.SetBirth(1, 13, 1990, "", "", "", ""); }},
      {"birth year 0", [](SubjectRecord& r) { return r.SetBirth(1, 1, 0, "", "", "", ""); }},
      {"birth year 10000", [](SubjectRecord& r) { return r.SetBirth(1, 1, 10000, "", "", "", ""); }},
      {"birth on 31 February", [](SubjectRecord& r) { return r.SetBirth(31, 2, 1990, "", "", "", ""); }},
      {"birth on 30 February of a leap year", [](SubjectRecord& r) { return r.SetBirth(30, 2, 2000, "", "", "", ""); }},
      {"birth on 29 February 1900", [](SubjectRecord& r) { return r.SetBirth(29, 2, 1900, "", "", "", ""); }},
      {"birth on 29 February 2023", [](SubjectRecord& r) { return r.SetBirth(29, 2, 2023, "", "", "", ""); }},
      {"birth on 31 April", [](SubjectRecord& r) { return r.SetBirth(31, 4, 1990, "", "", "", ""); }},
      {"birth on 31 November", [](SubjectRecord& r) { return r.SetBirth(31, 11, 1990, "", "", "", ""); }},
      {"birth text 4 of 32", [&](SubjectRecord& r) { return r.SetBirth(1, 1, 1990, "", "", "", short32.c_str()); }},
      {"birth text 3 with RS", [](SubjectRecord& r) { return r.SetBirth(1, 1, 1990, "", "", "\x1E", ""); }},
      {"family pair of 208", [&](SubjectRecord& r) { return r.SetFamily(pair208.c_str(), Text(103).c_str(), "", ""); }},
      {"family with US", [](SubjectRecord& r) { return r.SetFamily("A", "B", "C\x1F", "D"); }},
      {"hair of 32", [&](SubjectRecord& r) { return r.SetHair(short32.c_str()); }},
      {"occupation with GS", [](SubjectRecord& r) { return r.SetOccupation("\x1D"); }},
      {"generic field 100", [](SubjectRecord& r) { return r.SetGenericField(100, "X"); }},
      {"generic field -1", [](SubjectRecord& r) { return r.SetGenericField(-1, "X"); }},
      {"generic field 2 (IDC)", [](SubjectRecord& r) { return r.SetGenericField(2, "X"); }},
      {"generic field 3", [](SubjectRecord& r) { return r.SetGenericField(3, ""); }},
      {"generic text with RS", [](SubjectRecord& r) { return r.SetGenericField(50, "A\x1E"); }},
  };
  for (const Refusal& c : cases) {
    SubjectRecord r;
    ASSERT_EQ(r.SetName("A", "B"), kSubjectOk);
    ASSERT_EQ(r.SetGenericField(50, "KEPT"), kSubjectOk);
    const SubjectRecord before = r;
    EXPECT_EQ(c.set(r), kSubjectRefused) << c.name;
    EXPECT_EQ(r.Texts().name1, before.Texts().name1) << c.name;
    EXPECT_EQ(r.Texts().name2, before.Texts().name2) << c.name;
    EXPECT_EQ(r.Flags().birth, false) << c.name;
    EXPECT_EQ(r.Flags().family || r.Flags().hair || r.Flags().address || r.Flags().occupation, false) << c.name;
    EXPECT_EQ(r.Generic(50), before.Generic(50)) << c.name;
  }
}

TEST(SubjectRecord, TextsAtTheirLimitsAreTaken) {
  SubjectRecord r;
  const std::string long299 = Text(299), short31 = Text(31);
  EXPECT_EQ(r.SetName(long299.c_str(), long299.c_str()), kSubjectOk);
  EXPECT_EQ(r.SetBirth(31, 12, 9999, long299.c_str(), "", "", short31.c_str()), kSubjectOk);
  EXPECT_EQ(r.SetBirth(1, 1, 1, "", "", "", ""), kSubjectOk);
  EXPECT_EQ(r.Texts().birthDate, "00010101");
  // The last day of each kind of month, 29 February of leap years.
  for (const auto& [day, month, year] : {std::array{31, 1, 1990}, std::array{30, 4, 1990}, std::array{28, 2, 1990},
                                         std::array{29, 2, 2000}, std::array{29, 2, 2024}, std::array{29, 2, 4}}) {
    EXPECT_EQ(r.SetBirth(day, month, year, "", "", "", ""), kSubjectOk) << day << "/" << month << "/" << year;
  }
  EXPECT_EQ(r.Texts().birthDate, "00040229");
  EXPECT_EQ(r.SetFamily(Text(103).c_str(), Text(103).c_str(), "", ""), kSubjectOk);  // 207 with the slash
  EXPECT_EQ(r.SetOccupation(short31.c_str()), kSubjectOk);
}

TEST(SubjectRecord, GenericFieldsAreReplacedAndRemoved) {
  SubjectRecord r;
  EXPECT_EQ(r.SetGenericField(4, "SHORT"), kSubjectOk);
  EXPECT_EQ(r.SetGenericField(4, "A LONGER TEXT"), kSubjectOk);
  EXPECT_EQ(r.Generic(4), "A LONGER TEXT");
  EXPECT_EQ(r.SetGenericField(4, "AB"), kSubjectOk);
  EXPECT_EQ(r.Generic(4), "AB");
  EXPECT_EQ(r.SetGenericField(4, ""), kSubjectOk);
  EXPECT_FALSE(r.Generic(4).has_value());
  EXPECT_EQ(r.SetGenericField(99, "LAST"), kSubjectOk);
  EXPECT_EQ(r.SetGenericField(99, nullptr), kSubjectOk);
  EXPECT_FALSE(r.Generic(99).has_value());
}

}  // namespace
}  // namespace tg::enrollment
