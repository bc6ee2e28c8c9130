/*
 * Checks with GoogleTest how enrollment maps AFIS finger positions onto platen indices and picks
 * interface and device-error texts. UiTextIn takes an explicit language, while GetUIString and
 * DeviceErrorText follow the SDK language set through Qorvi_SetLanguage, which is shared state
 * that each dependent test sets first.
 */
#include <gtest/gtest.h>

#include <string>

#include "qorvi.h"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/ui_texts.hpp"

namespace tg::enrollment {
namespace {

TEST(Positions, MapOntoThePlatenNumbering) {
  // Positions 0–9 and 10–19 land on the same ten platen indices, 5 through 9 then 4 down to 0; the
  // last five are the multi-finger and palm slots.
  const int expected[kAfisPositionCount] = {5, 6, 7,          8,         9,           4,          3,        2, 1,
                                            0, 5, 6,          7,         8,           9,          4,        3, 2,
                                            1, 0, kRightFour, kLeftFour, kBothThumbs, kRightPalm, kLeftPalm};
  for (int p = 0; p < kAfisPositionCount; ++p) EXPECT_EQ(AfisPositionToPlatenIndex(p), expected[p]) << p;
  // Negative values and values at or past 25 all return -1.
  for (int p : {-1, 25, -100, 1000}) EXPECT_EQ(AfisPositionToPlatenIndex(p), -1) << p;
}

TEST(Texts, BothLanguages) {
  struct Case {
    int id;
    const char* english;
    const char* italian;
  };
  // Ids 72, -150 and -231 have no text of their own and fall back to the unknown-error text in
  // both languages.
  const Case cases[] = {
      {0, "Ok", "Ok"},
      {2, "Acquire", "Cattura"},
      {36, "Acquisition error!", "Errore di acquisizione!"},
      {41, "Attention, scanner not found.\nPlease check the scanner connection",
       "Attenzione, scanner non trovato.\nControllare che sia collegato"},
      {62, "Excessive rotation", "Rotazione eccessiva della mano:\nappoggiare la mano dritta"},
      {71, "Place the existent fingerprints on the corresponding led",
       "Posizionare le dita esistenti in corrispondenza dei rispettivi led"},
      {-100, "Device not connected", "Scanner non collegato"},
      {-117, "Too strong light on the surface", "Luci forti sul prisma"},
      {-230, "Unsupported feature", "Funzionalità non supportata"},
      {-150, "Unknown error", "Errore sconosciuto"},
      {72, "Unknown error", "Errore sconosciuto"},
      {-231, "Unknown error", "Errore sconosciuto"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(UiTextIn(c.id, QORVI_LANGUAGE_ENGLISH), c.english) << c.id;
    EXPECT_STREQ(UiTextIn(c.id, QORVI_LANGUAGE_ITALIAN), c.italian) << c.id;
  }
}

// The language is asked of the SDK on every call.
TEST(Texts, FollowTheSdkLanguage) {
  ASSERT_EQ(Qorvi_SetLanguage(QORVI_LANGUAGE_ITALIAN), QORVI_OK);
  EXPECT_STREQ(GetUIString(3), "Inizia");
  // A device line is the text followed by " (Err.N)" with the raw status.
  EXPECT_EQ(DeviceErrorText(-109), "USB Timeout (Err.-109)");
  EXPECT_EQ(DeviceErrorText(118), "Errore di acquisizione! (Err.118)");
  // Leaves the SDK in English for whatever runs next.
  ASSERT_EQ(Qorvi_SetLanguage(QORVI_LANGUAGE_ENGLISH), QORVI_OK);
  EXPECT_STREQ(GetUIString(3), "Start");
}

TEST(Texts, DeviceStatusLines) {
  ASSERT_EQ(Qorvi_SetLanguage(QORVI_LANGUAGE_ENGLISH), QORVI_OK);
  struct Case {
    int status;
    const char* line;
  };
  // Statuses 118, -1, -99 and -231 share the acquisition-error text, while -150 gets the
  // unknown-error text.
  const Case cases[] = {
      {118, "Acquisition error! (Err.118)"},     {-1, "Acquisition error! (Err.-1)"},
      {-99, "Acquisition error! (Err.-99)"},     {-231, "Acquisition error! (Err.-231)"},
      {-100, "Device not connected (Err.-100)"}, {-212, "Capture is running (Err.-212)"},
      {-150, "Unknown error (Err.-150)"},        {-230, "Unsupported feature (Err.-230)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceErrorText(c.status), c.line) << c.status;
}

}  // namespace
}  // namespace tg::enrollment
