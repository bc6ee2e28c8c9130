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

void DiagnosticTool::set(int id, const std::string& text) { state_.controls[id].text = text; }
void DiagnosticTool::enable(int id, bool on) { state_.controls[id].enabled = on; }
void DiagnosticTool::shown() { view_.show(state_); }

void DiagnosticTool::start() {
  relabel();
  cancelled_ = false;
  shown();
  view_.startTimer(kFirstPollMs);
}

void DiagnosticTool::relabel() {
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
  for (const auto& [id, message] : labels) set(id, text(message));
  for (int id : {kIdModelValue, kIdDriverValue, kIdSdkValue, kIdSystemValue}) set(id, "-");
  set(kIdStatusText, "");
  for (int id :
       {kIdFingerprintButton, kIdFingerprintText, kIdStatusGroup, kIdStatusText, kIdReportButton, kIdReportText}) {
    enable(id, false);
  }
}

void DiagnosticTool::SetTestControls(bool report, bool fingerprint) {
  view_.stopTimer();
  ports_.clock.SleepMs(500);
  enable(kIdFingerprintButton, fingerprint);
  enable(kIdFingerprintText, fingerprint);
  enable(kIdReportButton, report);
  enable(kIdReportText, report);
  shown();
}

void DiagnosticTool::ShowDeviceStatus(int message) {
  enable(kIdReportButton, true);
  enable(kIdReportText, true);
  set(kIdStatusText, text(message));
  enable(kIdStatusGroup, true);
  enable(kIdStatusText, true);
}

void DiagnosticTool::ShowNotReady(int message, int code, int hint) {
  enable(kIdReportButton, true);
  enable(kIdReportText, true);
  char status[kStatusTextLimit];
  const std::string m = text(message), notReady = text(kMsgNotReady);
  if (hint == 0)
    std::snprintf(status, sizeof status, "%s (%s %d)", m.c_str(), notReady.c_str(), code);
  else
    std::snprintf(status, sizeof status, "%s (%s %d)\n%s", m.c_str(), notReady.c_str(), code, text(hint).c_str());
  set(kIdStatusText, status);
  enable(kIdStatusGroup, true);
  enable(kIdStatusText, true);
}

void DiagnosticTool::showDriverVersion() {
  std::string version;
  set(kIdDriverValue, DriverVersionText(ports_.vanty, ports_.probes, version) ? version : text(kMsgNotConnected));
}

bool DiagnosticTool::showSdkVersion() {
  std::string version;
  if (SdkVersionProbe(ports_.sdk, ports_.probes, version) == 0) {
    set(kIdSdkValue, version);
    return true;
  }
  set(kIdSdkValue, text(kMsgSdkNotFound));
  return false;
}

int DiagnosticTool::scannersOnUsbTree() {
  UsbTree tree;
  UsbTreeText printed;
  PrintUsbTree(tree.Build(ports_.usb), 0, printed);
  return CountScannerLines(printed.text);
}

void DiagnosticTool::onTimer() {
  view_.stopTimer();
  const UsbTreeNode* root = tree_.Build(ports_.usb);
  if (root && !root->children.empty()) {
    bool groupA = false;
    for (int product : kGroupAProducts) groupA = groupA || FindScannerNode(root, product);
    const bool groupB = FindScannerNode(root, kGroupBProduct) != nullptr;
    const bool groupC = FindScannerNode(root, kGroupCProduct) != nullptr;
    const bool connected = tree_.Counters().connected > 0;
    tree_.Free();
    bool sdkFound = false;
    if (showDeviceInfo(groupA, groupB, groupC, connected, &sdkFound)) {
      if (showQuickCheck() == 0 && sdkFound) {
        enable(kIdFingerprintButton, true);
        enable(kIdFingerprintText, true);
      }
      shown();
      return;  // identified: polling ends
    }
  } else {
    tree_.Free();
    showDriverVersion();
    set(kIdModelValue, text(kMsgNotConnected));
    showSdkVersion();
  }
  // Started before the view shows the state: a window takes events while it
  // shows, and a test started from one stops the timer for good.
  view_.startTimer(kPollMs);
  shown();
}

bool DiagnosticTool::showDeviceInfo(bool groupA, bool groupB, bool groupC, bool connected, bool* sdkFound) {
  showDriverVersion();
  bool ok = false;
  if (groupA || groupB) {
    set(kIdModelValue, text(kMsgLegacyScanner));
    std::string legacy;
    int major = 0, minor = 0;
    if (LegacyDriverProbe(ports_.probes, legacy, &major, &minor) != 0) {
      set(kIdDriverValue, "-");
      set(kIdSystemValue, "-");
      ShowDeviceStatus(kMsgReboot);
    } else {
      set(kIdSystemValue, legacy);
      if (groupA && (major != 3 || minor != 1))
        ShowDeviceStatus(kMsgNeedsDriver31);
      else
        ok = true;
    }
  } else if (groupC) {
    set(kIdModelValue, text(kMsgCurrentScanner));
    FileVersion usb;
    if (ports_.probes.UsbDriverVersion(usb) == kProbeOk) {
      char version[48];
      std::snprintf(version, sizeof version, "v.%d.%d.%d", usb.major, usb.minor, usb.build);
      set(kIdSystemValue, version);
      ok = true;
    } else {
      set(kIdSystemValue, "-");
    }
  } else {
    set(kIdModelValue, text(connected ? kMsgWaitingScanner : kMsgNotConnected));
  }
  *sdkFound = showSdkVersion();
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

int DiagnosticTool::showQuickCheck() {
  if (!context_) context_ = CreateTestContext(ports_.vanty, ports_.clock);
  QuickCheckResult r;
  const int code = QuickCheck(*context_, r, [this] { return scannersOnUsbTree(); });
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
  shown();
}

void DiagnosticTool::StepText(const std::string& text) {
  set(kIdStepText, text);
  shown();
}

void DiagnosticTool::endReportRun(bool fingerprintWasEnabled) {
  state_.controls[kIdProgress].visible = false;
  set(kIdStepText, "");
  SetTestControls(true, fingerprintWasEnabled);
}

bool DiagnosticTool::saveReport(const std::string& report) {
  const SaveRequest request{"txt", kReportFileName, "Text files (*.txt)|*.txt||"};
  for (;;) {
    const SaveChoice choice = view_.save(request);
    if (!choice.ok) return false;
    const std::string path = WithChosenExtension(choice.path, request, choice.filterIndex);
    if (platform::ReplacementFile_Write(path, report.data(), report.size())) {
      lastReportPath_ = path;
      return true;
    }
    // The report is kept: the user may choose another file.
    const std::string reason = std::strerror(errno);
    view_.message(path + "\n" + reason, text(kMsgError), MessageIcon::Warning, MessageButtons::Ok);
  }
}

void DiagnosticTool::onReport() {
  const bool fingerprintWasEnabled = state_[kIdFingerprintButton].enabled;
  SetTestControls(false, false);
  cancelled_ = false;
  lastReport_.clear();
  lastReportPath_.clear();
  if (view_.message(text(kMsgReportIntro), text(kMsgReportCaption), MessageIcon::Information,
                    MessageButtons::OkCancel) != MessageAnswer::Ok) {
    SetTestControls(true, fingerprintWasEnabled);
    return;
  }
  state_.controls[kIdProgress].visible = true;
  enable(kIdStepText, true);
  state_.progress = 0;
  set(kIdStepText, "");
  Advance();

  ReportText report(kReportCapacity);
  const LocalDate today = ports_.probes.Today();
  report.Appendf(" Test Report - %02d/%02d/%02d\n", today.day, today.month, today.year);
  Step("Test driver...");
  if (!context_) context_ = CreateTestContext(ports_.vanty, ports_.clock);
  ReportRun run{
      *context_, SdkTestContext{ports_.sdk, ports_.clock, view_, *this}, ports_.probes, ports_.usb, tree_, language_,
      cancelled_};
  int scanners = 0;
  SystemSection(run, report, &scanners);
  ports_.clock.SleepMs(100);
  const auto stopped = [&] {
    state_.controls[kIdProgress].visible = false;
    set(kIdStepText, "");
    lastReport_ = report.Str();
    shown();
  };
  if (cancelled_) return stopped();
  int result = ScannerTestRun(run, scanners, report);
  if (result == 0) {
    ports_.clock.SleepMs(100);
    if (cancelled_) return stopped();
    result = SdkReportTest(run.sdk, ports_.probes, report);
  }
  StepText(result != 0 ? "Test failed, reporting error..." : "Ending test...");
  const int p = state_.progress;
  const uint32_t pause = p <= 50 ? 20 : p <= 80 ? 50 : 100;
  while (state_.progress < 100) {
    ports_.clock.SleepMs(pause);
    Advance();
  }
  enable(kIdStepText, false);
  report.Append("Test concluded");
  lastReport_ = report.Str();
  saveReport(lastReport_);
  endReportRun(fingerprintWasEnabled);
}

void DiagnosticTool::onFingerprint() {
  ReportText log(kTestLogCapacity);
  SdkTestContext c{ports_.sdk, ports_.clock, view_, *this};
  int saved = 0;
  const int status = FingerprintCapture(c, log, &saved);
  lastFingerprintLog_ = log.Str();
  const int caption = status == 0 && saved ? kMsgImageSaved : kMsgImageNotSaved;
  view_.message(log.Str(), text(caption), status == 0 ? MessageIcon::Information : MessageIcon::Warning,
                MessageButtons::Ok);
  SetTestControls(true, true);
}

void DiagnosticTool::onOk() {
  SetTestControls(false, false);
  cancelled_ = true;
  ports_.clock.SleepMs(100);
  view_.close();
}

void DiagnosticTool::onAbout() {
  view_.message(std::string(kDiagCaption) + "\n" + kAboutVersion, kDiagCaption, MessageIcon::Information,
                MessageButtons::Ok);
}

}  // namespace tg::diagnostic
