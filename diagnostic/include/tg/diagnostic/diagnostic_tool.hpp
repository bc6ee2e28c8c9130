// The diagnostic dialog's behaviour, without a toolkit: its texts in English
// or Italian, the status polling that identifies the scanner, the Report and
// Fingerprint buttons. A view (the FLTK window, or the headless view of
// support scripts) shows the state and brings the user's answers and the
// timer back.
#pragma once

#include <memory>
#include <string>

#include "tg/diagnostic/diag_ports.hpp"
#include "tg/diagnostic/diag_texts.hpp"
#include "tg/diagnostic/diag_view.hpp"
#include "tg/diagnostic/report.hpp"
#include "tg/diagnostic/scanner_tests.hpp"
#include "tg/diagnostic/sdk_tests.hpp"
#include "tg/diagnostic/usb_tree.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/usb_topology.hpp"

namespace tg::diagnostic {

inline constexpr uint32_t kFirstPollMs = 100;
inline constexpr uint32_t kPollMs = 1000;

struct DiagPorts {
  VantyApi& vanty;
  SdkPort& sdk;
  SystemProbes& probes;
  platform::UsbTopologySource& usb;
  platform::Clock& clock;
};

// USB product ids of the scanner families.
inline constexpr int kGroupAProducts[] = {0x0500, 0x0400, 0x0510, 0x0200, 0x0201, 0x0300};
inline constexpr int kGroupBProduct = 0x0600;
inline constexpr int kGroupCProduct = 0x0700;

// The status a quick check shows: a message and, for a scanner that is not
// ready, a hint (0 for none). Of the check's findings, the first frame
// stands for the registration data, the dark configuration for a working
// scanner and the dark frame for the image capture.
struct StatusMessage {
  int message;
  int hint;
};
StatusMessage QuickCheckStatus(int code, const QuickCheckResult& result);

class DiagnosticTool final : private DiagProgress {
 public:
  DiagnosticTool(DiagView& view, const DiagPorts& ports);

  // The dialog opens: texts in the user's language, polling in 100 ms.
  void Start();
  // The status timer fired.
  void OnTimer();
  // The buttons.
  void OnReport();
  void OnFingerprint();
  void OnOk();
  // The About box.
  void OnAbout();

  const DiagDialogState& State() const { return state_; }
  DiagLanguage Language() const { return language_; }
  bool Cancelled() const { return cancelled_; }
  // The last report text, and where it was saved (empty when it was not).
  const std::string& LastReport() const { return lastReport_; }
  const std::string& LastReportPath() const { return lastReportPath_; }
  // The Fingerprint button's last log.
  const std::string& LastFingerprintLog() const { return lastFingerprintLog_; }

  std::string Text(int message) const { return GetDiagText(message, language_); }

  // Operations of the tests.
  void SetTestControls(bool report, bool fingerprint);
  void ShowDeviceStatus(int message);
  void ShowNotReady(int message, int code, int hint);

 private:
  void Advance() override;
  void StepText(ReportStep step) override;

  void Relabel();
  void Set(int id, const std::string& text);
  void Enable(int id, bool on);
  void Shown();
  bool ShowDeviceInfo(bool groupA, bool groupB, bool groupC, bool connected, bool* sdkFound);
  int ShowQuickCheck();
  void ShowDriverVersion();
  bool ShowSdkVersion();
  int ScannersOnUsbTree();
  bool SaveReport(const std::string& report);
  void EndReportRun(bool fingerprintWasEnabled);
  void ResumePolling();

  DiagView& view_;
  DiagPorts ports_;
  DiagDialogState state_;
  DiagLanguage language_ = DiagLanguage::English;
  bool cancelled_ = false;
  // The status polling has not yet identified the scanner: a test stops its
  // timer, and its end starts it again.
  bool polling_ = false;
  UsbTree tree_;
  std::unique_ptr<ScannerTestContext> context_;
  std::string lastReport_;
  std::string lastReportPath_;
  std::string lastFingerprintLog_;
};

}  // namespace tg::diagnostic
