/*
 * Builds the support report. SystemSection adds the OS, driver and SDK versions and a printed USB
 * tree walk; the scanner lines in that tree give the count that ScannerTestRun passes to the
 * connection test. ScannerTestRun then runs the connection, configuration, sensor, optional user
 * LED check and frame-rate tests, advancing the shared progress indicator as it goes. It closes
 * the test channel on every return path. Every step writes into a ReportText and returns an
 * integer status, with 0 meaning success.
 */
#include "tg/diagnostic/report.hpp"

#include <cstdio>

#include "tg/usb/usb_identity.hpp"

namespace tg::diagnostic {
namespace {

constexpr int kFrameLost = 109;  // the driver lost the frame

// Formats two integers into a 64-byte buffer; snprintf cuts any longer result.
std::string Format(const char* format, int a, int b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The printed tree of a fresh walk; empty when the system shows no host
// controller.
std::string TreeText(platform::UsbTopologySource& source, UsbTree& tree, UsbPortCounters* counters) {
  const UsbTreeNode* root = tree.Build(source);
  // A root without children means no host controller. The tree is freed on every path, so each
  // call starts a fresh walk.
  if (!root || root->children.empty()) {
    tree.Free();
    return {};
  }
  UsbTreeText text;
  PrintUsbTree(root, 0, text);
  // The counters are copied out before Free releases the tree.
  if (counters) *counters = tree.Counters();
  tree.Free();
  // A walk that found controllers but printed nothing still returns a newline, so callers can tell
  // it apart from the empty no-controller result.
  return text.text.empty() ? std::string("\n") : text.text;
}

// Sleeps 100 ms per step and advances progress after each one; Pause(run, 5) takes about half a
// second and five progress steps.
void Pause(ReportRun& run, int times) {
  for (int i = 0; i < times; ++i) {
    run.sdk.clock.SleepMs(100);
    run.sdk.progress.Advance();
  }
}

// Frames of one open test connection; false when a frame failed.
bool Frames(ReportRun& run, int count, int* done, ReportText& report) {
  ScannerTestContext& c = run.scanner;
  for (int i = 0; i < count; ++i) {
    run.sdk.progress.Advance();
    // done counts every frame attempted, including one that fails, so FrameTest knows how many
    // frames remain.
    ++*done;
    int slow = 0;
    // Null mean and peak pointers skip the image statistics.
    const int status = TestFrame(c, c.challenge, &slow, nullptr, nullptr);
    if (status != 0) {
      c.lastError = status;
      // Marks: "!" for a lost frame, "?" for any other error, "." for a normal frame and "s" for a
      // slow one.
      report.Append(status == kFrameLost ? "!" : "?");
      return false;
    }
    ++c.frames;
    if (slow) ++c.slowFrames;
    report.Append(slow ? "s" : ".");
  }
  return true;
}

}  // namespace

// The filter text is Italian only for Italian; every other language gets English.
SaveRequest ReportSaveRequest(DiagLanguage language) {
  return {"txt", kReportFileName,
          language == DiagLanguage::Italian ? "File di testo (*.txt)|*.txt||" : "Text files (*.txt)|*.txt||"};
}

// Returns -1 when the legacy driver file gives no version. Otherwise it fills major, minor and
// text. When the second library's version is readable it appends major.minor.build, for example "
// (sys: 2.12.28)".
int LegacyDriverProbe(SystemProbes& probes, std::string& text, int* major, int* minor) {
  FileVersion legacy;
  if (probes.FileVersionOf("vanty_legacy_64.dll", legacy) != kProbeOk) return -1;
  *major = legacy.major;
  *minor = legacy.minor;
  FileVersion ftdi;
  text = Format("Tessarigon v.%d.%d", legacy.major, legacy.minor);
  if (probes.FileVersionOf("ftd2xx.dll", ftdi) == kProbeOk) {
    char sys[48];
    std::snprintf(sys, sizeof sys, " (sys: %d.%d.%d)", ftdi.major, ftdi.minor, ftdi.build);
    text += sys;
  }
  return 0;
}

// Prefers the version string from the driver API. Only when that call fails does it read
// major.minor from the library file, and it returns false when neither works.
bool DriverVersionText(VantyApi& vanty, SystemProbes& probes, std::string& text) {
  char version[16] = {};
  if (vanty.Version(version) == 0) {
    text = std::string("ZELK v.") + version;
    return true;
  }
  FileVersion v;
  if (probes.FileVersionOf("vantydll.dll", v) != kProbeOk) return false;
  text = Format("ZELK v.%d.%d", v.major, v.minor);
  return true;
}

// Counts occurrences of "VID" plus the scanner vendor id as four upper-case hex digits, followed
// by "/PID". Each scanner in the printed tree adds one; an empty tree counts 0.
int CountScannerLines(const std::string& treeText) {
  char key[16];
  std::snprintf(key, sizeof key, "VID%04X/PID", unsigned(usb::ScannerVendorId));
  int count = 0;
  for (size_t at = treeText.find(key); at != std::string::npos; at = treeText.find(key, at + 1)) ++count;
  return count;
}

// Collects into its own ReportText so the section is bounded by kReportCapacity by itself, then
// appends it to the report in one piece.
void SystemSection(ReportRun& run, ReportText& report, int* scannerCount) {
  ReportText section(kReportCapacity);
  OsInfo os;
  const int osStatus = run.probes.OperatingSystem(os);
  if (osStatus == kOsQueryOk)
    section.Append("Platform: " + os.name + " - Build " + os.build + " " + os.architecture + "\n");
  else
    section.Appendf("Platform: unknown, error %d\n\n", osStatus);

  std::string text;
  int major = 0, minor = 0;
  if (LegacyDriverProbe(run.probes, text, &major, &minor) == 0)
    section.Append("Tessarigon Driver version: " + text);
  else
    section.Append("Tessarigon Driver version: none");
  section.Append("\n");

  if (DriverVersionText(run.scanner.vanty, run.probes, text))
    section.Append("ZELK Driver version: " + text);
  else
    section.Append("ZELK Driver version: none");
  section.Append("\n");

  if (SdkVersionProbe(run.sdk.sdk, run.probes, text) == 0)
    section.Append("SDK version: " + text);
  else
    section.Append("SDK version: none");
  section.Append("\n");

  section.Append("USB Tree parsing: \n");
  UsbPortCounters n;
  // The walk also fills the port counters that the summary prints.
  const std::string tree = TreeText(run.usb, run.tree, &n);
  if (tree.empty()) {
    section.Append("No USB Found\n");
  } else {
    section.Append(tree);
    section.Appendf(
        "USB Scan Summary:\n%2d connected\n%2d still enumerating\n%2d failed enumeration\n"
        "%2d USB ports with problems\n",
        n.connected, n.enumerating, n.failed, n.problems);
  }
  *scannerCount = CountScannerLines(tree);
  report.Append(section.Str());
}

// Runs the given number of frames on one connection: live mode with speed-up, or full frames
// without it. If a frame fails, the rest run on a reopened connection without speed-up. For
// example, 15 frames failing at the 4th (done = 4) leaves 11 for the second run. Returns the
// status of the failing reopen or of the last SpeedTestEnd.
int FrameTest(ReportRun& run, bool live, int frames, ReportText& report) {
  ScannerTestContext& c = run.scanner;
  run.sdk.progress.Advance();
  int status = SpeedTestStart(c, live ? 0 : 1, live ? 1 : 0, report);
  if (status != 0) return status;
  int done = 0;
  const bool whole = Frames(run, frames, &done, report);
  run.sdk.progress.Advance();
  status = SpeedTestEnd(c, report);
  if (whole) return status;
  // The remaining frames on a connection opened again, without speed-up.
  run.sdk.progress.Advance();
  status = SpeedTestStart(c, live ? 0 : 1, 0, report);
  if (status != 0) return status;
  // The second run's own outcome is not checked here; SpeedTestEnd writes it to the report.
  Frames(run, frames - done, &done, report);
  run.sdk.progress.Advance();
  return SpeedTestEnd(c, report);
}

// Asks the user to watch only when the scanner has an LED panel (fgInterface) or red/green LEDs.
// Declining that first prompt is logged and returns 0 without running the LED test. After the LED
// test, Yes or No is logged. Any other answer logs an abort and sets run.cancelled.
int LedTestWithUser(ReportRun& run, int fgInterface, int redGreenLeds, ReportText& report) {
  DiagView& view = run.sdk.view;
  const std::string caption = GetDiagText(kMsgLedTestCaption, run.language);
  if (fgInterface || redGreenLeds) {
    const int message = fgInterface ? kMsgFgTest : kMsgRedGreenTest;
    if (view.Message(GetDiagText(message, run.language), caption, MessageIcon::Information, MessageButtons::OkCancel) !=
        MessageAnswer::Ok) {
      report.Append(fgInterface ? "User aborted FG LED test\n" : "User aborted Red and Green LED test\n");
      return 0;
    }
  } else {
    return 0;
  }
  int status = LedTest(run.scanner, 1);
  if (status != 0) {
    report.Appendf("LED test started with error code=%d\n", status);
    return status;
  }
  switch (view.Message(GetDiagText(kMsgLedQuestion, run.language), caption, MessageIcon::Question,
                       MessageButtons::YesNoCancel)) {
    case MessageAnswer::Yes:
      report.Append("User reported: LED OK\n");
      break;
    case MessageAnswer::No:
      report.Append("User reported: LED not working\n");
      break;
    default:
      report.Append("User aborted report generation after LED test\n");
      run.cancelled = true;
      break;
  }
  uint16_t result = 0;
  // Restores the LEDs. When the panel parameter accepts a write, the panel is switched off and
  // latched through FgLedTest with no sequence; otherwise the lights are switched back on.
  status = run.scanner.vanty.SensorConfiguration(kParamLedPanel, kParamWrite, 0, &result);
  if (status == 0)
    status = FgLedTest(run.scanner, 0);
  else
    status = run.scanner.vanty.SensorConfiguration(kParamLights, kParamWrite, kLightsOn, &result);
  if (status != 0) {
    report.Appendf("LED test ended with error code=%d\n", status);
    return status;
  }
  return 0;
}

int ScannerTestRun(ReportRun& run, int scannerCount, ReportText& report) {
  ScannerTestContext& c = run.scanner;
  DiagProgress& progress = run.sdk.progress;
  progress.Step(ReportStep::Connection);
  // scannerCount acts as allowEnumerate: with a scanner in the USB tree, a refused open goes on to
  // check whether the scanner is in use.
  int status = ConnectionTest(c, scannerCount, report);
  if (status != 0) {
    // A scanner that answered the open but not the device query stays
    // open otherwise.
    CloseTestChannel(c);
    return status;
  }
  progress.Step(ReportStep::Configuration);
  int fg = 0, redGreen = 0;
  const int configuration = ConfigurationTest(c, report, &fg, &redGreen);
  // A configuration error skips the sensor test and all frame tests; the run still reaches the
  // close below.
  if (configuration == 0) {
    progress.Step(ReportStep::Sensor);
    status = SensorTest(c, report);
    if (status != 0) {
      CloseTestChannel(c);
      return status;
    }
  }
  Pause(run, 5);
  run.sdk.clock.SleepMs(100);
  // A cancelled run closes the channel and ends with 0, both before and after the LED step.
  if (run.cancelled) {
    CloseTestChannel(c);
    return 0;
  }
  if (redGreen || fg) {
    progress.Step(ReportStep::Led);
    status = LedTestWithUser(run, fg, redGreen, report);
    if (status != 0) {
      CloseTestChannel(c);
      return status;
    }
  }
  run.sdk.clock.SleepMs(100);
  if (run.cancelled) {
    CloseTestChannel(c);
    return 0;
  }
  if (configuration == 0) {
    progress.Step(ReportStep::Acquisition);
    // The short acquisition run gates nothing. Only a successful 15-frame live run leads to the
    // second sensor test.
    FrameTest(run, true, 5, report);
    progress.Step(ReportStep::LiveMode);
    if (FrameTest(run, true, 15, report) == 0) {
      progress.Step(ReportStep::Exposure);
      SensorTest(c, report);
      Pause(run, 5);
    }
    progress.StepText(ReportStep::StressTest);
    FrameTest(run, false, 5, report);
  }
  return CloseTestChannel(c);
}

}  // namespace tg::diagnostic
