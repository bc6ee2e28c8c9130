// The support report's system section and driver-level test run, and the
// version texts the dialog shows while it polls.
#pragma once

#include <string>

#include "tg/diagnostic/diag_ports.hpp"
#include "tg/diagnostic/diag_view.hpp"
#include "tg/diagnostic/scanner_tests.hpp"
#include "tg/diagnostic/sdk_tests.hpp"
#include "tg/diagnostic/usb_tree.hpp"

namespace tg::diagnostic {

// The report and its parts hold at most this many bytes (terminator included).
inline constexpr size_t kReportCapacity = 1'000'000;
inline constexpr const char* kReportFileName = "VANTY_report.txt";

// The save dialog of the report: its file name and its filter in the
// dialog's language.
SaveRequest ReportSaveRequest(DiagLanguage language);

// "Tessarigon v.M.m (sys: a.b.c)" with the legacy driver's version and that
// of the FTDI library, or "Tessarigon v.M.m" without the latter. 0, or -1
// when the legacy driver's version cannot be read.
int LegacyDriverProbe(SystemProbes& probes, std::string& text, int* major, int* minor);

// "ZELK v.<text>" from the driver interface, else "ZELK v.M.m" from the
// driver file's version; false when neither can be read.
bool DriverVersionText(VantyApi& vanty, SystemProbes& probes, std::string& text);

// The number of scanner lines ("VIDvvvv/PID") of a printed USB tree.
int CountScannerLines(const std::string& treeText);

struct ReportRun {
  ScannerTestContext& scanner;
  SdkTestContext sdk;
  SystemProbes& probes;
  platform::UsbTopologySource& usb;
  UsbTree& tree;
  DiagLanguage language;  // of the dialog's questions
  // Set by the OK button, or by Cancel in the LED question.
  bool& cancelled;
};

// The system section appended to report; scannerCount receives the number
// of scanners on the USB tree.
void SystemSection(ReportRun& run, ReportText& report, int* scannerCount);

// Frame test: live (fast preview frames) or full-frame transfers.
int FrameTest(ReportRun& run, bool live, int frames, ReportText& report);

// The LED test with the user; 0 unless the LEDs could not be driven.
int LedTestWithUser(ReportRun& run, int fgInterface, int redGreenLeds, ReportText& report);

// The driver-level tests of the report; the test connection is closed at
// the end, and its result is the run's result.
int ScannerTestRun(ReportRun& run, int scannerCount, ReportText& report);

}  // namespace tg::diagnostic
