// The texts of the grab dialog, in Italian and English, by message number.
#pragma once

namespace tg::acquisition::dialog {

inline constexpr int kLanguageItalian = 0;
inline constexpr int kLanguageEnglish = 1;

// Message numbers the grab dialog uses.
enum GrabTextId {
  kTextPlaceFinger = 0,
  kTextAutomaticCapture = 1,
  kTextYouCanCapture = 2,
  kTextCaptionAuto = 3,
  kTextCaptionManual = 4,
  kTextCancel = 5,
  kTextCapture = 6,
  kTextClean = 7,
  kTextPresence = 8,
  kTextQuality = 9,
  kTextLatent = 10,
  kTextFingerNames = 23,
  kTextCaptionEnrolment = 24,
  kTextCaptionVerification = 25,
  kTextCaptionApplication = 26,
  kTextEnrolmentFor = 27,
  kTextAuthenticationFor = 28,
  kTextRequiredBy = 29,
};

// The text of id in language (0 Italian, any other value English), UTF-8.
// Unknown ids give the translation-error text. Id 23 is the list of finger
// names; FingerName gives one of them.
const char* GetGrabString(int id, int language);

// Finger 0 (unknown) to 10; outside that range the translation-error text.
const char* FingerName(int finger, int language);

}  // namespace tg::acquisition::dialog
