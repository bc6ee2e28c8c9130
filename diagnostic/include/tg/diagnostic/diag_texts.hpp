// The texts of the diagnostic program: the dialog's messages in English and
// Italian, the SDK's statuses and the image warnings.
#pragma once

#include <string>

namespace tg::diagnostic {

// The dialog's language column: English first.
enum class DiagLanguage { English = 0, Italian = 1 };

// Message numbers of the dialog's texts.
enum DiagMessage {
  kMsgPleaseWait = 1,
  kMsgError = 2,
  kMsgScannerInUse = 3,
  kMsgErrorOpening = 4,
  kMsgMalfunction = 5,
  kMsgCaptureError = 6,
  kMsgNoRegistration = 7,
  kMsgWarning = 8,
  kMsgSlowPort = 9,
  kMsgStrongLight = 10,
  kMsgDeviceModel = 11,
  kMsgDriverVersion = 12,
  kMsgSdkVersion = 13,
  kMsgSystemModule = 14,
  kMsgDeviceStatus = 15,
  kMsgReport = 16,
  kMsgReportDescription = 17,
  kMsgFingerprint = 18,
  kMsgFingerprintDescription = 19,
  kMsgLegacyScanner = 20,
  kMsgCurrentScanner = 21,
  kMsgWaitingScanner = 22,
  kMsgNotConnected = 23,
  kMsgReady = 24,
  kMsgNotDetected = 25,
  kMsgOtherPort = 26,
  kMsgReboot = 27,
  kMsgNeedsDriver31 = 28,
  kMsgSdkNotFound = 29,
  kMsgNotReady = 30,
  kMsgSendReport = 31,
  kMsgFgTest = 32,
  kMsgRedGreenTest = 33,
  kMsgLedTestCaption = 34,
  kMsgLedQuestion = 35,
  kMsgReportIntro = 36,
  kMsgReportCaption = 37,
  kMsgImageSaved = 38,
  kMsgImageNotSaved = 39,
};

// GetDiagText: the text of message number in the column; "" for 0 and
// "Error" in that language for any number outside 0-39.
std::string GetDiagText(int number, DiagLanguage language);

// The SDK's own language convention (LanguageIndex): 0 Italian, 1 English.
enum class SdkLanguage { Italian = 0, English = 1 };

inline SdkLanguage ToSdkLanguage(DiagLanguage language) {
  return language == DiagLanguage::Italian ? SdkLanguage::Italian : SdkLanguage::English;
}

// The step line the dialog shows while a report runs.
enum class ReportStep {
  Driver,
  Connection,
  Configuration,
  Sensor,
  Led,
  Acquisition,
  LiveMode,
  Exposure,
  StressTest,
  Sdk,
  PressFinger,
  FingerprintAcquisition,
  Failed,
  Ending,
};
inline constexpr ReportStep kReportSteps[] = {
    ReportStep::Driver,     ReportStep::Connection,  ReportStep::Configuration, ReportStep::Sensor,
    ReportStep::Led,        ReportStep::Acquisition, ReportStep::LiveMode,      ReportStep::Exposure,
    ReportStep::StressTest, ReportStep::Sdk,         ReportStep::PressFinger,   ReportStep::FingerprintAcquisition,
    ReportStep::Failed,     ReportStep::Ending};
std::string GetStepText(ReportStep step, DiagLanguage language);

// The buttons of the dialog's message boxes and save dialogs.
enum class StandardButton { Ok, Cancel, Yes, No, Save };
const char* StandardButtonText(StandardButton button, DiagLanguage language);

// The text of an SDK status; "Generic Error %d" for a status without one.
std::string SdkErrorText(int status, SdkLanguage language);

// The heading of the image-warning lines and the text of a warning
// ("Low quality image" for warnings without a text of their own).
const char* WarningHeading(SdkLanguage language);
const char* WarningText(int warning, SdkLanguage language);

}  // namespace tg::diagnostic
