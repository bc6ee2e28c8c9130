// ZELK_DiagnosticTool: the diagnostic dialog for support staff, or, with
// --headless, the support report without a window.
#include <cstdio>
#include <cstring>
#include <string>

#include "tg/diagnostic/diagnostic_tool.hpp"
#include "tg/diagnostic/headless_view.hpp"
#include "tg/diagnostic/sdk_linked.hpp"
#include "tg/diagnostic/system_probes.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/usb_topology.hpp"
#ifdef TG_DIAGNOSTIC_WINDOW
#include "tg/diagnostic/diag_window.hpp"
#endif

namespace {

using namespace tg::diagnostic;

constexpr const char* kUsage =
    "Usage: ZELK_DiagnosticTool [--headless --report=FILE] [--help]\n"
    "\n"
    "Without options the program opens its dialog: it looks for the scanner once a\n"
    "second, shows the driver, system-module and SDK versions and the scanner's state,\n"
    "and offers two tests: Report (an in-depth test of the installation and the\n"
    "scanner, saved as a text file for the support service) and Fingerprint (one\n"
    "capture with its quality, saved as TIFF, BMP or JPEG 2000).\n"
    "\n"
    "  --headless      run without a window: one look for the scanner, then the\n"
    "                  whole report; progress and messages go to standard output.\n"
    "                  The LED test, which needs someone watching the scanner, is\n"
    "                  skipped.\n"
    "  --report=FILE   with --headless: write the report to FILE (required).\n"
    "  --help          this text.\n"
    "\n"
    "Exit status: 0 when the report was written, 1 when it was not, 2 for wrong options.\n";

// Runs one report without a window. A single timer tick stands in for the first look for the
// scanner, then OnReport runs the whole report. The report's save request is answered by the
// choice queued for reportPath.
int RunHeadless(const std::string& reportPath) {
  tg::platform::SystemClock& clock = tg::platform::SystemClock::Instance();
  LinkedSdk sdk(false);
  LinuxSystemProbes probes;
  tg::platform::SysfsUsbTopology usb;
  HeadlessView view;
  // Progress and message texts are echoed to standard output.
  view.echo = stdout;
  // Nobody watches the scanner's LEDs: the LED test is declined.
  view.fallbackAnswer = [](const ShownMessage& m) {
    // Both language texts are compared, so the LED test is declined whichever language the tool
    // chose.
    const bool ledTest = m.caption == GetDiagText(kMsgLedTestCaption, DiagLanguage::English) ||
                         m.caption == GetDiagText(kMsgLedTestCaption, DiagLanguage::Italian);
    return ledTest ? MessageAnswer::Cancel : MessageAnswer::Ok;
  };
  // The only queued save choice, taken by the report's save request; any later save falls back to
  // an empty SaveChoice.
  view.saves.push_back(SaveChoice{true, reportPath, 1});
  DiagnosticTool tool(view, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  tool.Start();
  // Runs the timer that Start set up, once; if Start set none, nothing happens here.
  view.RunTimer(tool, clock);
  tool.OnReport();
  // An empty report path counts as failure and gives exit status 1.
  if (tool.LastReportPath().empty()) {
    std::fprintf(stderr, "ZELK_DiagnosticTool: the report was not written to %s\n", reportPath.c_str());
    return 1;
  }
  std::printf("Report written to %s\n", tool.LastReportPath().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string report;
  // Options are checked left to right, so an unknown option before --help exits with 2 before
  // --help is seen.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--headless") == 0) {
      headless = true;
    } else if (std::strncmp(a, "--report=", 9) == 0 && a[9]) {
      report = a + 9;
    } else {
      std::fprintf(stderr, "ZELK_DiagnosticTool: unknown option %s\n\n%s", a, kUsage);
      return 2;
    }
  }
  // The two options must come together: --headless without a report, or a report without
  // --headless, exits with 2.
  if (headless != !report.empty()) {
    std::fprintf(stderr, "ZELK_DiagnosticTool: --headless and --report=FILE go together\n\n%s", kUsage);
    return 2;
  }
  if (headless) return RunHeadless(report);
#ifdef TG_DIAGNOSTIC_WINDOW
  return RunDiagnosticWindow();
#else
  std::fprintf(stderr, "ZELK_DiagnosticTool: built without its window; use --headless --report=FILE\n");
  return 1;
#endif
}
