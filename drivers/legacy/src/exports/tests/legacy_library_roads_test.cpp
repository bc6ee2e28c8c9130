// The production library as a host loads it, on two roads end to end: a
// rolled capture on the simulated scanner behind a socket folder, and a
// scanner on a serial port (the simulated scanner program serving a
// pseudo-terminal that the machine settings name as the port's device).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "legacy_scanner_program.hpp"
#include "library_host.hpp"
#include "link/link.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"
#include "tg/sim/legacy/scanner_endpoints.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

using testing::HostFolders;

// Pearson correlation of the columns [from, to) of two images of one size.
double Correlation(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int from, int to) {
  double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int x = int(i % size_t(width));
    if (x < from || x >= to) continue;
    n += 1, sa += a[i], sb += b[i], saa += double(a[i]) * a[i], sbb += double(b[i]) * b[i], sab += double(a[i]) * b[i];
  }
  const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va <= 0 || vb <= 0 ? 0 : (sab - sa * sb / n) / std::sqrt(va * vb);
}

// The roll column written into bit 0 of the first sixteen pixels.
int RollColumn(const std::vector<uint8_t>& image) {
  int column = 0;
  for (int i = 0; i < 16; ++i) column |= (image[size_t(i)] & 1) << i;
  return column;
}

// A finger rolled from left to right across a family-3 scanner, captured as
// a host captures a rolled print: the rolled capture started, a capture and
// a transfer for every frame while the finger rolls, the rolled image, the
// stop. What the roll composed is the print the finger laid down: the same
// image, corrected alike, as a flat capture of that whole print, strip by
// strip across it. (Compensation is off for both, so both carry the levels
// the scanner gives.)
TEST(LegacyLibraryRoads, ARolledCaptureComposesThePrintTheFingerLaysDown) {
  const HostFolders host;
  sim::legacy::LegacyProfile profile = testing::ClassZeroScanner(3, 872, 560);
  profile.elementType = 11;
  sim::legacy::LegacyScanner scanner(profile);
  scanner.StoreBackground();  // as a scanner in use holds it
  sim::legacy::SocketFolderScanner endpoint(scanner, host.devices, Link_ClassName(0), "dev0");

  void* library = dlopen(TG_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto init = VANTY_FUNCTION(library, VANTY_Init);
  const auto hostConfig = VANTY_FUNCTION(library, VANTY_HostConfigEx);
  const auto open = VANTY_FUNCTION(library, VANTY_OpenChannel);
  const auto compensation = VANTY_FUNCTION(library, VANTY_SetBackgroundCompensation);
  const auto start = VANTY_FUNCTION(library, VANTY_StartCaptureImageRolled);
  const auto capture = VANTY_FUNCTION(library, VANTY_CaptureImage);
  const auto normal = VANTY_FUNCTION(library, VANTY_TransferImageNormal);
  const auto rolledImage = VANTY_FUNCTION(library, VANTY_TransferImageRolled);
  const auto lastImage = VANTY_FUNCTION(library, VANTY_GetLastImageNormal);
  const auto dpi = VANTY_FUNCTION(library, VANTY_GetOutputDPI);
  const auto stop = VANTY_FUNCTION(library, VANTY_StopCaptureImageRolled);
  ASSERT_EQ(init(), 0);
  // The scanner init selected, with a link time-out generous enough for a
  // loaded machine: the sockets run on real time.
  ASSERT_EQ(hostConfig(-1, 10000, -1), 0);
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(start(), 0);
  ASSERT_EQ(compensation(0), 0);

  constexpr int kFrames = 20;
  scanner.StartRoll(kFrames);
  const uint8_t nonce[16] = {};
  int width = 0, height = 0, ppi = 0;
  ASSERT_EQ(normal(nonce, nullptr, &width, &height, 1), 0);
  ASSERT_EQ(dpi(&ppi), 0);
  std::vector<uint8_t> preview(size_t(width) * size_t(height)), rolled(preview.size()), composite(preview.size());
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    ASSERT_EQ(capture(), 0);
    ASSERT_EQ(normal(nonce, preview.data(), &width, &height, 1), 0);
  }
  int contrast = 0;
  ASSERT_EQ(rolledImage(nonce, rolled.data(), &width, &height, &contrast), 0);
  EXPECT_GE(contrast, 6) << "the last frame shows the finger";
  EXPECT_GT(RollColumn(rolled), width / 2) << "the roll edge went past the middle";
  ASSERT_EQ(lastImage(composite.data(), &width, &height, ppi), 0);  // in roll mode: the composite
  ASSERT_EQ(stop(), 0);

  // The whole print at once, flat: what the roll should have composed.
  scanner.StopRoll();
  scanner.ShowRolledPrint(true);
  std::vector<uint8_t> print(preview.size());
  ASSERT_EQ(capture(), 0);
  ASSERT_EQ(normal(nonce, print.data(), &width, &height, 1), 0);
  int left = 0, right = 0;
  scanner.RolledPrintEdges(&left, &right);
  // Four strips between the print's edges, mapped roughly onto the
  // corrected image (the correction keeps the middle of the platen there).
  const int from = width * left / profile.width, to = width * right / profile.width;
  for (int strip = 0; strip < 4; ++strip) {
    const int a = from + (to - from) * strip / 4, b = from + (to - from) * (strip + 1) / 4;
    EXPECT_GT(Correlation(composite, print, width, a, b), 0.99) << "composite, columns " << a << " to " << b;
    // The rolled image is corrected with cubic interpolation, the flat print
    // with bilinear.
    EXPECT_GT(Correlation(rolled, print, width, a, b), 0.98) << "rolled image, columns " << a << " to " << b;
  }
  // As a host does before it exits: the session's worker thread stops.
  VANTY_FUNCTION(library, VANTY_End)();
}

// A scanner on serial port 1 (port code 10), its device named by the
// machine settings: the library starts, selects the port, opens the channel
// (the scanner's identity read over the terminal), captures, transfers the
// raw frame and the corrected image, and closes again.
TEST(LegacyLibraryRoads, AScannerOnASerialPortCapturesAndTransfers) {
  const HostFolders host;
  sim::legacy::testing::LegacyScannerProgram program;
  ASSERT_TRUE(program.Start(LEGACY_SCANNER_SIM, {"--pty", "--family", "6", "--element-type", "1", "--width", "296",
                                                 "--height", "360", "--finger"}))
      << program.FirstLine();
  std::string terminal = program.FirstLine().substr(std::string("serving ").size());
  terminal.erase(terminal.find('\n'));
  std::ofstream(host.settings) << "LegacySerialDevice1 = " << terminal << "\n";

  void* library = dlopen(TG_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto init = VANTY_FUNCTION(library, VANTY_Init);
  const auto hostConfig = VANTY_FUNCTION(library, VANTY_HostConfig);
  const auto open = VANTY_FUNCTION(library, VANTY_OpenChannel);
  const auto info = VANTY_FUNCTION(library, VANTY_GetScannerInfo);
  const auto capture = VANTY_FUNCTION(library, VANTY_CaptureImage);
  const auto transfer = VANTY_FUNCTION(library, VANTY_TransferImage);
  const auto normal = VANTY_FUNCTION(library, VANTY_TransferImageNormal);
  const auto close = VANTY_FUNCTION(library, VANTY_CloseChannel);
  const auto end = VANTY_FUNCTION(library, VANTY_End);
  ASSERT_EQ(init(), 0);
  // Serial port 1, with a time-out generous enough for a loaded machine:
  // the terminal runs on real time.
  ASSERT_EQ(hostConfig(10, 10000), 0);
  ASSERT_EQ(open(), 0);
  VantyScannerInfo scannerInfo{};
  ASSERT_EQ(info(&scannerInfo), 0);
  EXPECT_EQ(scannerInfo.modelCode, 6);
  EXPECT_EQ(scannerInfo.sensorWidth, 296);

  const uint8_t nonce[16] = {1, 2, 3};
  std::vector<uint8_t> raw(296 * 360);
  ASSERT_EQ(capture(), 0);
  ASSERT_EQ(transfer(nonce, raw.data(), 1), 0);
  const auto [darkest, lightest] = std::minmax_element(raw.begin(), raw.end());
  EXPECT_LT(*darkest, 100) << "ridges";
  EXPECT_GT(*lightest, 150) << "valleys and the lit platen";
  int width = 0, height = 0;
  ASSERT_EQ(normal(nonce, nullptr, &width, &height, 1), 0);
  std::vector<uint8_t> corrected(size_t(width) * size_t(height));
  ASSERT_EQ(normal(nonce, corrected.data(), &width, &height, 1), 0);
  EXPECT_GT(width, 0);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(end(), 0);

  const int status = program.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tg::legacy
