#include "tg/diagnostic/diagnostic_tool.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tg/platform/replacement_file.hpp"

namespace tg::diagnostic {
namespace {

constexpr int kStatusTextLimit = 256;  // 255 characters and the terminator

constexpr int kAllControls[] = {
    kIdOk,         kIdReportButton, kIdFingerprintButton, kIdModelLabel,  kIdStatusGroup, kIdFingerprintText,
    kIdReportText, kIdModelValue,   kIdStatusText,        kIdDriverLabel, kIdDriverValue, kIdSdkLabel,
    kIdSdkValue,   kIdProgress,     kIdStepText,          kIdSystemLabel, kIdSystemValue};

}  // namespace

DiagnosticTool::DiagnosticTool(DiagView& view, const DiagPorts& ports) : view_(view), ports_(ports) {
  for (int id : kAllControls) state_.controls[id] = DiagControl{};
  state_.controls[kIdOk].text = "OK";
  state_.controls[kIdReportButton].text = "Report...";
  state_.controls[kIdFingerprintButton].text = "Impronta...";
  state_.controls[kIdProgress].visible = false;
}

void DiagnosticTool::Set(int id, const std::string& text) { state_.controls[id].text = text; }
void DiagnosticTool::Enable(int id, bool on) { state_.controls[id].enabled = on; }
void DiagnosticTool::Shown() { view_.Show(state_); }

void DiagnosticTool::Start() {
  Relabel();
  cancelled_ = false;
  Shown();
  polling_ = true;
  view_.StartTimer(kFirstPollMs);
}

void DiagnosticTool::Relabel() {
  language_ = ports_.probes.ItalianUser() ? DiagLanguage::Italian : DiagLanguage::English;
  const std::pair<int, int> labels[] = {{kIdModelLabel, kMsgDeviceModel},
                                        {kIdDriverLabel, kMsgDriverVersion},
                                        {kIdSdkLabel, kMsgSdkVersion},
                                        {kIdSystemLabel, kMsgSystemModule},
                                        {kIdStatusGroup, kMsgDeviceStatus},
                                        {kIdReportButton, kMsgReport},
                                        {kIdReportText, kMsgReportDescription},
                                        {kIdFingerprintButton, kMsgFingerprint},
                                        {kIdFingerprintText, kMsgFingerprintDescription}};
  for (const auto& [id, message] : labels) Set(id, Text(message));
  for (int id : {kIdModelValue, kIdDriverValue, kIdSdkValue, kIdSystemValue}) Set(id, "-");
  Set(kIdStatusText, "");
  for (int id :
       {kIdFingerprintButton, kIdFingerprintText, kIdStatusGroup, kIdStatusText, kIdReportButton, kIdReportText}) {
    Enable(id, false);
  }
}

void DiagnosticTool::SetTestControls(bool report, bool fingerprint) {
  view_.StopTimer();
  ports_.clock.SleepMs(500);
  Enable(kIdFingerprintButton, fingerprint);
  Enable(kIdFingerprintText, fingerprint);
  Enable(kIdReportButton, report);
  Enable(kIdReportText, report);
  Shown();
}

void DiagnosticTool::ShowDeviceStatus(int message) {
  Enable(kIdReportButton, true);
  Enable(kIdReportText, true);
  Set(kIdStatusText, Text(message));
  Enable(kIdStatusGroup, true);
  Enable(kIdStatusText, true);
}

void DiagnosticTool::ShowNotReady(int message, int code, int hint) {
  Enable(kIdReportButton, true);
  Enable(kIdReportText, true);
  char status[kStatusTextLimit];
  const std::string m = Text(message), notReady = Text(kMsgNotReady);
  if (hint == 0)
    std::snprintf(status, sizeof status, "%s (%s %d)", m.c_str(), notReady.c_str(), code);
  else
    std::snprintf(status, sizeof status, "%s (%s %d)\n%s", m.c_str(), notReady.c_str(), code, Text(hint).c_str());
  Set(kIdStatusText, status);
  Enable(kIdStatusGroup, true);
  Enable(kIdStatusText, true);
}

void DiagnosticTool::ShowDriverVersion() {
  std::string version;
  Set(kIdDriverValue, DriverVersionText(ports_.vanty, ports_.probes, version) ? version : Text(kMsgNotConnected));
}

bool DiagnosticTool::ShowSdkVersion() {
  std::string version;
  if (SdkVersionProbe(ports_.sdk, ports_.probes, version) == 0) {
    Set(kIdSdkValue, version);
    return true;
  }
  Set(kIdSdkValue, Text(kMsgSdkNotFound));
  return false;
}

int DiagnosticTool::ScannersOnUsbTree() {
  UsbTree tree;
  UsbTreeText printed;
  PrintUsbTree(tree.Build(ports_.usb), 0, printed);
  return CountScannerLines(printed.text);
}

void DiagnosticTool::OnTimer() {
  view_.StopTimer();
  const UsbTreeNode* root = tree_.Build(ports_.usb);
  if (root && !root->children.empty()) {
    bool groupA = false;
    for (int product : kGroupAProducts) groupA = groupA || FindScannerNode(root, product);
    const bool groupB = FindScannerNode(root, kGroupBProduct) != nullptr;
    const bool groupC = FindScannerNode(root, kGroupCProduct) != nullptr;
    const bool connected = tree_.Counters().connected > 0;
    tree_.Free();
    bool sdkFound = false;
    if (ShowDeviceInfo(groupA, groupB, groupC, connected, &sdkFound)) {
      if (ShowQuickCheck() == 0 && sdkFound) {
        Enable(kIdFingerprintButton, true);
        Enable(kIdFingerprintText, true);
      }
      Shown();
      polling_ = false;
      return;  // identified: polling ends
    }
  } else {
    tree_.Free();
    ShowDriverVersion();
    Set(kIdModelValue, Text(kMsgNotConnected));
    ShowSdkVersion();
  }
  // Started before the view shows the state: a window takes events while it
  // shows, and a test started from one stops the timer for good.
  view_.StartTimer(kPollMs);
  Shown();
}

bool DiagnosticTool::ShowDeviceInfo(bool groupA, bool groupB, bool groupC, bool connected, bool* sdkFound) {
  ShowDriverVersion();
  bool ok = false;
  if (groupA || groupB) {
    Set(kIdModelValue, Text(kMsgLegacyScanner));
    std::string legacy;
    int major = 0, minor = 0;
    if (LegacyDriverProbe(ports_.probes, legacy, &major, &minor) != 0) {
      Set(kIdDriverValue, "-");
      Set(kIdSystemValue, "-");
      ShowDeviceStatus(kMsgReboot);
    } else {
      Set(kIdSystemValue, legacy);
      if (groupA && (major != 3 || minor != 1))
        ShowDeviceStatus(kMsgNeedsDriver31);
      else
        ok = true;
    }
  } else if (groupC) {
    Set(kIdModelValue, Text(kMsgCurrentScanner));
    FileVersion usb;
    if (ports_.probes.UsbDriverVersion(usb) == kProbeOk) {
      char version[48];
      std::snprintf(version, sizeof version, "v.%d.%d.%d", usb.major, usb.minor, usb.build);
      Set(kIdSystemValue, version);
      ok = true;
    } else {
      Set(kIdSystemValue, "-");
    }
  } else {
    Set(kIdModelValue, Text(connected ? kMsgWaitingScanner : kMsgNotConnected));
  }
  *sdkFound = ShowSdkVersion();
  return ok;
}

StatusMessage QuickCheckStatus(int code, const QuickCheckResult& r) {
  if (code == 0) return {r.slow ? kMsgSlowPort : r.strongLight ? kMsgStrongLight : kMsgReady, 0};
  if (r.inUse) return {kMsgScannerInUse, 0};
  if (!r.connected) return {kMsgErrorOpening, 0};
  if (!r.firstFrameOk) return {kMsgNoRegistration, 0};
  if (!r.darkConfigOk) return {kMsgMalfunction, 0};
  if (!r.darkFrameOk) return {kMsgCaptureError, kMsgOtherPort};
  return {kMsgError, 0};
}

int DiagnosticTool::ShowQuickCheck() {
  if (!context_) context_ = CreateTestContext(ports_.vanty, ports_.clock);
  QuickCheckResult r;
  const int code = QuickCheck(*context_, r, [this] { return ScannersOnUsbTree(); });
  const StatusMessage status = QuickCheckStatus(code, r);
  if (code != 0)
    ShowNotReady(status.message, code, status.hint);
  else
    ShowDeviceStatus(status.message);
  return code;
}

void DiagnosticTool::Advance() {
  // The bar starts over once it passes its end, as a stepped bar does.
  state_.progress = state_.progress >= 100 ? 1 : state_.progress + 1;
  Shown();
}

void DiagnosticTool::StepText(ReportStep step) {
  Set(kIdStepText, GetStepText(step, language_));
  Shown();
}

// Every way out of a run gives the window back as it was before: the bar
// hidden, the step line empty, both tests offered as they were, and the
// polling going on when it had not yet identified the scanner.
void DiagnosticTool::EndReportRun(bool fingerprintWasEnabled) {
  state_.controls[kIdProgress].visible = false;
  Set(kIdStepText, "");
  Enable(kIdStepText, false);
  SetTestControls(true, fingerprintWasEnabled);
  ResumePolling();
}

// A scanner not yet identified is still looked for once a second after a
// test, as before it.
void DiagnosticTool::ResumePolling() {
  if (polling_) view_.StartTimer(kPollMs);
}

bool DiagnosticTool::SaveReport(const std::string& report) {
  const SaveRequest request = ReportSaveRequest(language_);
  for (;;) {
    const SaveChoice choice = view_.Save(request);
    if (!choice.ok) return false;
    const std::string path = WithChosenExtension(choice.path, request, choice.filterIndex);
    if (platform::ReplacementFile_Write(path, report.data(), report.size())) {
      lastReportPath_ = path;
      return true;
    }
    // The report is kept: the user may choose another file.
    const std::string reason = std::strerror(errno);
    view_.Message(path + "\n" + reason, Text(kMsgError), MessageIcon::Warning, MessageButtons::Ok);
  }
}

void DiagnosticTool::OnReport() {
  const bool fingerprintWasEnabled = state_[kIdFingerprintButton].enabled;
  SetTestControls(false, false);
  cancelled_ = false;
  lastReport_.clear();
  lastReportPath_.clear();
  if (view_.Message(Text(kMsgReportIntro), Text(kMsgReportCaption), MessageIcon::Information,
                    MessageButtons::OkCancel) != MessageAnswer::Ok) {
    SetTestControls(true, fingerprintWasEnabled);
    ResumePolling();
    return;
  }
  state_.controls[kIdProgress].visible = true;
  Enable(kIdStepText, true);
  state_.progress = 0;
  Set(kIdStepText, "");
  Advance();

  ReportText report(kReportCapacity);
  const LocalDate today = ports_.probes.Today();
  report.Appendf(" Test Report - %02d/%02d/%02d\n", today.day, today.month, today.year);
  Step(ReportStep::Driver);
  if (!context_) context_ = CreateTestContext(ports_.vanty, ports_.clock);
  ReportRun run{
      *context_, SdkTestContext{ports_.sdk, ports_.clock, view_, *this}, ports_.probes, ports_.usb, tree_, language_,
      cancelled_};
  int scanners = 0;
  SystemSection(run, report, &scanners);
  ports_.clock.SleepMs(100);
  const auto stopped = [&] {
    lastReport_ = report.Str();
    EndReportRun(fingerprintWasEnabled);
  };
  if (cancelled_) return stopped();
  int result = ScannerTestRun(run, scanners, report);
  if (result == 0) {
    ports_.clock.SleepMs(100);
    if (cancelled_) return stopped();
    result = SdkReportTest(run.sdk, ports_.probes, report);
  }
  StepText(result != 0 ? ReportStep::Failed : ReportStep::Ending);
  const int p = state_.progress;
  const uint32_t pause = p <= 50 ? 20 : p <= 80 ? 50 : 100;
  while (state_.progress < 100) {
    ports_.clock.SleepMs(pause);
    Advance();
  }
  Enable(kIdStepText, false);
  report.Append("Test concluded");
  lastReport_ = report.Str();
  // A run the user ended meanwhile (Cancel in the LED question, or the
  // dialog closed) is not offered for saving.
  if (!cancelled_) SaveReport(lastReport_);
  EndReportRun(fingerprintWasEnabled);
}

void DiagnosticTool::OnFingerprint() {
  ReportText log(kTestLogCapacity);
  SdkTestContext c{ports_.sdk, ports_.clock, view_, *this};
  int saved = 0;
  const int status = FingerprintCapture(c, log, &saved, ToSdkLanguage(language_));
  lastFingerprintLog_ = log.Str();
  const int caption = status == 0 && saved ? kMsgImageSaved : kMsgImageNotSaved;
  view_.Message(log.Str(), Text(caption), status == 0 ? MessageIcon::Information : MessageIcon::Warning,
                MessageButtons::Ok);
  SetTestControls(true, true);
  ResumePolling();
}

void DiagnosticTool::OnOk() {
  SetTestControls(false, false);
  polling_ = false;
  cancelled_ = true;
  ports_.clock.SleepMs(100);
  view_.Close();
}

void DiagnosticTool::OnAbout() {
  view_.Message(std::string(kDiagCaption) + "\n" + kAboutVersion, kDiagCaption, MessageIcon::Information,
                MessageButtons::Ok);
}

}  // namespace tg::diagnostic
