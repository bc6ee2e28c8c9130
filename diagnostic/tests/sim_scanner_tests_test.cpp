// The scanner tests and the USB tree against the simulated scanner through
// the real driver: the simulated build's libvantydll_64.so, loaded by path.
// The tests run on a fake clock, so no frame ever counts as slow however
// long the machine takes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim_scanner.h"
#include "tg/diagnostic/scanner_tests.hpp"
#include "tg/diagnostic/usb_tree.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/module_loader.hpp"

namespace tg::diagnostic::testing {
namespace {

namespace fs = std::filesystem;

// The VANTY_* functions of a driver loaded by path.
class ModuleVantyApi final : public VantyApi {
 public:
  // The constructor looks up every symbol while module_ still holds the library; if the open
  // failed, Loaded() is false, so each pointer stays null and Complete() reports false.
  explicit ModuleVantyApi(const char* path) : module_(platform::Module::Open(path, nullptr)) {
    Bind(version_, "VANTY_Version");
    Bind(init_, "VANTY_Init");
    Bind(end_, "VANTY_End");
    Bind(open_, "VANTY_OpenChannel");
    Bind(closeStandby_, "VANTY_CloseStandbyChannel");
    Bind(enumerateAll_, "VANTY_EnumerateAll");
    Bind(firstDevice_, "VANTY_GetFirstDevice");
    Bind(scannerInfo_, "VANTY_GetScannerInfo");
    Bind(capture_, "VANTY_CaptureImage");
    Bind(transfer_, "VANTY_TransferImage");
    Bind(transferNormal_, "VANTY_TransferImageNormal");
    Bind(random_, "VANTY_RandomString");
    Bind(sensorConfiguration_, "VANTY_SensorConfiguration");
    Bind(getCompensation_, "VANTY_GetBackgroundCompensation");
    Bind(setCompensation_, "VANTY_SetBackgroundCompensation");
    Bind(white_, "VANTY_GetBackgroundCompensationWhite");
    Bind(contrast_, "VANTY_GetContrastLevel");
    Bind(checkExposure_, "VANTY_CheckExposure");
    Bind(outputDpi_, "VANTY_SetOutputDPI");
    Bind(sensorVersion_, "VANTY_SensorVersion");
    Bind(sensorVersionPlomt_, "VANTY_SensorVersionPlomt");
    // The two simulated-scanner hooks go through the same Bind, so a driver that lacks them also
    // counts as incomplete, and SetUp's Complete() check runs before any test calls them.
    Bind(simReset, "SimScanner_Reset");
    Bind(simPlugged, "SimScanner_SetPlugged");
    // The driver stays loaded for the process, as a linked one would.
    module_.Release();
  }
  // True only when every Bind found its symbol; the forwarding methods below call their pointers
  // without a null check, so this must be checked before any of them is used.
  bool Complete() const { return complete_; }

  // Each override hands its arguments unchanged to the bound driver function and returns the
  // driver's code as it is.
  int Version(char* text) override { return version_(text); }
  int Init() override { return init_(); }
  int End() override { return end_(); }
  int OpenChannel() override { return open_(); }
  int CloseStandbyChannel() override { return closeStandby_(); }
  int EnumerateAll(int* count) override { return enumerateAll_(count); }
  int GetFirstDevice(VantyDeviceRecord* record) override { return firstDevice_(record); }
  int GetScannerInfo(VantyScannerInfo* info) override { return scannerInfo_(info); }
  int CaptureImage() override { return capture_(); }
  int TransferImage(const uint8_t challenge[16], uint8_t* raw, uint8_t type) override {
    return transfer_(challenge, raw, type);
  }
  int TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height, uint8_t type) override {
    return transferNormal_(challenge, out, width, height, type);
  }
  int RandomString(uint8_t* buffer, int length) override { return random_(buffer, length); }
  int SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) override {
    return sensorConfiguration_(id, op, value, result);
  }
  int GetBackgroundCompensation(int* on) override { return getCompensation_(on); }
  int SetBackgroundCompensation(int on) override { return setCompensation_(on); }
  int GetBackgroundCompensationWhite(uint8_t* white) override { return white_(white); }
  int GetContrastLevel(int* level) override { return contrast_(level); }
  int CheckExposure(int* ok) override { return checkExposure_(ok); }
  int SetOutputDPI(int dpi) override { return outputDpi_(dpi); }
  int SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) override {
    return sensorVersion_(hardware, firmwareWord);
  }
  int SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                         uint16_t* year) override {
    return sensorVersionPlomt_(hardware, boot, firmware, day, month, year);
  }

  // Public so that tests drive the simulated scanner directly, as vanty.simReset() and
  // vanty.simPlugged(0) do.
  decltype(&::SimScanner_Reset) simReset = nullptr;
  decltype(&::SimScanner_SetPlugged) simPlugged = nullptr;

 private:
  // F is deduced from the member passed in, so the symbol is cast to that member's exact function
  // pointer type.
  template <typename F>
  void Bind(F& f, const char* name) {
    // A module that did not load is never asked for symbols; the pointer is left null.
    f = module_.Loaded() ? reinterpret_cast<F>(module_.Symbol(name)) : nullptr;
    if (!f) complete_ = false;
  }

  platform::Module module_;
  // Starts true and is only ever set false, so a single missing symbol marks the whole driver
  // incomplete.
  bool complete_ = true;
  decltype(&::VANTY_Version) version_ = nullptr;
  decltype(&::VANTY_Init) init_ = nullptr;
  decltype(&::VANTY_End) end_ = nullptr;
  decltype(&::VANTY_OpenChannel) open_ = nullptr;
  decltype(&::VANTY_CloseStandbyChannel) closeStandby_ = nullptr;
  decltype(&::VANTY_EnumerateAll) enumerateAll_ = nullptr;
  decltype(&::VANTY_GetFirstDevice) firstDevice_ = nullptr;
  decltype(&::VANTY_GetScannerInfo) scannerInfo_ = nullptr;
  decltype(&::VANTY_CaptureImage) capture_ = nullptr;
  decltype(&::VANTY_TransferImage) transfer_ = nullptr;
  decltype(&::VANTY_TransferImageNormal) transferNormal_ = nullptr;
  decltype(&::VANTY_RandomString) random_ = nullptr;
  decltype(&::VANTY_SensorConfiguration) sensorConfiguration_ = nullptr;
  decltype(&::VANTY_GetBackgroundCompensation) getCompensation_ = nullptr;
  decltype(&::VANTY_SetBackgroundCompensation) setCompensation_ = nullptr;
  decltype(&::VANTY_GetBackgroundCompensationWhite) white_ = nullptr;
  decltype(&::VANTY_GetContrastLevel) contrast_ = nullptr;
  decltype(&::VANTY_CheckExposure) checkExposure_ = nullptr;
  decltype(&::VANTY_SetOutputDPI) outputDpi_ = nullptr;
  decltype(&::VANTY_SensorVersion) sensorVersion_ = nullptr;
  decltype(&::VANTY_SensorVersionPlomt) sensorVersionPlomt_ = nullptr;
};

// A function-local static: the driver is opened and bound once, on the first call, and every test
// then shares that object and the simulated scanner's state, which is why SetUp resets it.
ModuleVantyApi& SimDriver() {
  static ModuleVantyApi driver(SIM_DRIVER_LIBRARY);
  return driver;
}

struct SimScannerTests : ::testing::Test {
  ModuleVantyApi& vanty = SimDriver();
  // The fake clock begins at 10'000 and only moves when a test calls Advance.
  platform::FakeClock clock{10'000};
  // Declared after vanty and clock, so both are already initialised when CreateTestContext
  // receives them; each test gets a fresh context over the shared driver.
  std::unique_ptr<ScannerTestContext> context = CreateTestContext(vanty, clock);
  ReportText text{100'000};

  // The Complete() assertion comes first because simReset is null when a symbol is missing; the
  // reset then undoes whatever an earlier test did to the shared simulated scanner, such as
  // simPlugged(0).
  void SetUp() override {
    ASSERT_TRUE(vanty.Complete()) << "the simulated build's driver " << SIM_DRIVER_LIBRARY;
    ASSERT_EQ(vanty.simReset(), SIMSCANNER_OK);
  }
  // A quick check that found no scanner leaves the driver session running:
  // end it, so that no test hands the next one a started driver.
  void TearDown() override {
    if (CloseTestChannel(*context) != 0) vanty.End();
  }
};

// The report's steps run in order (connection, configuration, sensor, LED, close) on one context,
// with the text cleared between them so each check sees only its own step's output.
TEST_F(SimScannerTests, ReportTestsPass) {
  // The 1 is the number of scanners taken as found on the USB tree, as the tree test below passes
  // its count.
  ASSERT_EQ(ConnectionTest(*context, 1, text), 0) << text.Str();
  // rfind with position 0 returns 0 only when the text begins with this prefix.
  EXPECT_EQ(text.Str().rfind("Test Vanty version 4.5\nScanner Connection Ok\nScanner: ", 0), 0u) << text.Str();
  text.Clear();
  int fg = -1, leds = -1;
  // Both outputs start at -1, so a value the test never wrote stands out; the LED count then goes
  // to LedTest.
  ASSERT_EQ(ConfigurationTest(*context, text, &fg, &leds), 0) << text.Str();
  // The simulated scanner reports no optics values, which the test flags.
  EXPECT_NE(text.Str().find("\nHW: "), std::string::npos) << text.Str();
  EXPECT_NE(text.Str().find("\nFG Detected\n"), std::string::npos) << text.Str();
  EXPECT_GT(context->record.sensorWidth, 0);
  text.Clear();
  ASSERT_EQ(SensorTest(*context, text), 0) << text.Str();
  // On the fake clock no time passes during a transfer, so the slow-transfer warning must be
  // absent.
  EXPECT_EQ(text.Str().find("Warning: slow transfer"), std::string::npos) << text.Str();
  EXPECT_EQ(LedTest(*context, leds), 0);
  EXPECT_EQ(CloseTestChannel(*context), 0);
}

// The rate comes only from the frames counted and the 300 units the clock was advanced, never from
// how fast the machine ran, which is what pins the text to "TPS: 10.0".
TEST_F(SimScannerTests, SpeedTestCountsFrames) {
  ASSERT_EQ(SpeedTestStart(*context, 0, 1, text), 0) << text.Str();
  for (int i = 0; i < 3; ++i) {
    int slow = 0;
    ASSERT_EQ(TestFrame(*context, context->challenge, &slow, nullptr, nullptr), 0);
    EXPECT_EQ(context->record.width, 500);
    // The caller counts the frames itself; SpeedTestEnd reads this count.
    ++context->frames;
    clock.Advance(100);
  }
  EXPECT_EQ(SpeedTestEnd(*context, text), 0);
  EXPECT_EQ(text.Str(), "Testing live capture: \nTPS: 10.0\n");
  EXPECT_EQ(CloseTestChannel(*context), 0);
}

// The third argument is the scanner counter; nullptr here, a callable in the unplugged tests.
TEST_F(SimScannerTests, QuickCheckLeavesTheScannerClosed) {
  QuickCheckResult r;
  ASSERT_EQ(QuickCheck(*context, r, nullptr), 0);
  EXPECT_EQ(r.connected, 1);
  EXPECT_EQ(r.firstFrameOk, 1);
  EXPECT_EQ(r.darkFrameOk, 1);
  EXPECT_EQ(r.slow, 0);
  // The result text carries the scanner's serial number.
  EXPECT_NE(r.text.find(" (SN="), std::string::npos);
  // Closed: a second check opens the scanner again.
  ASSERT_EQ(QuickCheck(*context, r, nullptr), 0);
}

// With the scanner unplugged and the counter reporting 0 scanners on the tree, the quick check and
// the connection test both return 118 and inUse stays 0; compare the tree test, where a count of 1
// turns the same 118 into inUse 1.
TEST_F(SimScannerTests, UnpluggedScannerIsNotInUse) {
  ASSERT_EQ(vanty.simPlugged(0), SIMSCANNER_OK);
  QuickCheckResult r;
  EXPECT_EQ(QuickCheck(*context, r, [] { return 0; }), 118);
  EXPECT_EQ(r.inUse, 0);
  EXPECT_EQ(ConnectionTest(*context, 0, text), 118);
}

// The scanner on the USB tree as sysfs shows it, and the tests that follow
// from finding it.
TEST_F(SimScannerTests, TreeFindsTheScannerThatTheTestsOpen) {
  // The folder is named with the process id and removed first, so leftovers from an earlier run
  // cannot add devices.
  const fs::path base = fs::temp_directory_path() / ("tg_sim_usb_tree_" + std::to_string(::getpid()));
  fs::remove_all(base);
  // Each value is written with a trailing newline, as sysfs attribute files end.
  const auto write = [](const fs::path& file, const std::string& value) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << value << "\n";
  };
  // usb1 is a root hub (class 09) with two ports.
  write(base / "usb1/idVendor", "1d6b");
  write(base / "usb1/idProduct", "0002");
  write(base / "usb1/bDeviceClass", "09");
  write(base / "usb1/maxchild", "2");
  // 1-2 names port 2 of bus 1, which is why the printed line says [Port2].
  write(base / "1-2/idVendor", "2f9a");
  write(base / "1-2/idProduct", "0700");
  write(base / "1-2/manufacturer", "ZELK s.r.l.");
  write(base / "1-2/product", "ZELK Scanner");

  platform::SysfsUsbTopology source(base.string());
  UsbTree tree;
  const UsbTreeNode* root = tree.Build(source);
  UsbTreeText tree_text;
  PrintUsbTree(root, 0, tree_text);
  // The folder goes before any assertion, so a failing check still leaves nothing behind.
  fs::remove_all(base);
  // The root hub itself prints no line; only the connected port does.
  EXPECT_EQ(tree_text.text, "--- [Port2] DeviceConnected :  ZELK s.r.l. ZELK Scanner VID2F9A/PID0700\n");
  // The count of scanners found is handed on to the connection test and the quick check, as the
  // program does.
  const int scanners = FindScannerNode(root, 0x0700) ? 1 : 0;
  ASSERT_EQ(scanners, 1);

  ASSERT_EQ(ConnectionTest(*context, scanners, text), 0) << text.Str();
  // The driver can no longer open the scanner while the tree still shows
  // it (as when another program holds it): the quick check calls it in use.
  ASSERT_EQ(vanty.simPlugged(0), SIMSCANNER_OK);
  // Its return value is not checked, because the scanner has just been unplugged.
  CloseTestChannel(*context);
  QuickCheckResult r;
  EXPECT_EQ(QuickCheck(*context, r, [&] { return scanners; }), 118);
  EXPECT_EQ(r.inUse, 1);
}

}  // namespace
}  // namespace tg::diagnostic::testing
