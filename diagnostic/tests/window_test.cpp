// The diagnostic window on screen against the simulated scanner: it polls,
// identifies the scanner on the USB tree, checks it through the simulated
// driver and shows "Ready". Runs under xvfb-run; without a display it
// reports itself skipped. The screenshot goes to the build folder.
#include <gtest/gtest.h>

#include <set>

#include "fake_sdk.hpp"
#include "tg/diagnostic/diag_window.hpp"
#include "tg/diagnostic/diagnostic_tool.hpp"
#include "tg/diagnostic/sdk_linked.hpp"
#include "tg/diagnostic/system_probes.hpp"
#include "tg/ui/fltk/display.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::diagnostic {
namespace {

TEST(DiagWindowOnScreen, ShowsReadyAgainstTheSimulatedScanner) {
  if (!ui::fltk::OpenDisplay()) GTEST_SKIP() << "no display (run under xvfb-run)";
  platform::FakeClock clock;
  LinkedSdk sdk(true);
  LinuxSystemProbes probes;
  testing::FakeUsb usb;
  usb.device(usb::ScannerVendorId, usb::kCurrentScannerProductId);
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ui::Canvas shot;
  bool ready = false;
  window.observer = [&](DiagWindow& w) {
    if (ready || tool.state()[kIdStatusText].text != "Ready") return;
    ready = true;
    shot = w.screenshot();
    w.press(kIdOk);
  };
  window.run(tool);
  ASSERT_TRUE(ready);
  EXPECT_EQ(tool.state()[kIdModelValue].text, "Palvo");
  EXPECT_TRUE(tool.cancelled());
  ASSERT_EQ(shot.width(), 347);
  ASSERT_EQ(shot.height(), 400);
  // Drawn: the window holds its face colour, text and frames.
  std::set<int> colours;
  for (int y = 0; y < shot.height(); y += 3) {
    for (int x = 0; x < shot.width(); x += 3) {
      const ui::Rgb c = shot.at(x, y);
      colours.insert(c.r << 16 | c.g << 8 | c.b);
    }
  }
  EXPECT_GT(colours.size(), 3u);
  EXPECT_TRUE(ui::SavePng(shot, TG_BINARY_DIR "/diagnostic/diagnostic_window.png"));
}

}  // namespace
}  // namespace tg::diagnostic
