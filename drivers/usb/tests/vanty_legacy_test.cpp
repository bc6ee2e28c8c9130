// The legacy driver behind the USB scanner driver: which file is bound, the
// forwarding of every export in legacy mode, and the open, enumeration,
// device-record and end sequences, against a fake legacy driver that logs
// every call it gets.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fake_legacy/fake_legacy.h"
#include "fake_legacy/fake_legacy_control.hpp"
#include "fake_legacy/legacy_call_text.hpp"
#include "tg/usb/legacy_binding.hpp"
#include "tg/usb/usb_identity.hpp"
#include "vanty_fixture.hpp"

namespace tg::usb::testing {
namespace {

namespace fs = std::filesystem;

// Tests how the USB scanner driver binds a legacy driver and hands calls to it, using a fake
// legacy library that logs each call it gets as text. The LegacyFileChoice tests check which file
// LegacyFile_Choose picks from this driver's own folder and a system folder. The VantyLegacy
// fixture replaces the current scanner with two legacy scanners of product id 0x0600, links the
// fake beside this driver and points the binding at temporary folders, so each test can drive the
// public exports and compare the fake's log. fake_.Reset() comes before each step so the
// expectations see only that step's calls; OnBus builds a bus identity with the scanner vendor id
// and a given product id.
sim::SimUsbIdentity OnBus(uint16_t productId) {
  sim::SimUsbIdentity id;
  id.vendorId = ScannerVendorId;
  id.productId = productId;
  return id;
}

using Names = std::vector<std::string>;

// ---- the file the binding chooses -----------------------------------------

TEST(LegacyFileChoice, ByTheFilesInTheDriversFolderAndTheSystemFolder) {
  // Each enumerator indexes the expected array built in the loop, in the same order; kNone maps to
  // the empty string, which means no file is chosen.
  enum Where { kNone, kOwn, kSystem, kUsbInSystem };
  struct Case {
    const char* name;
    bool ftdi;          // the FTDI library in the system folder
    bool legacyOwn;     // the legacy driver beside this driver
    bool legacySystem;  // the legacy driver in the system folder
    bool usbSystem;     // a USB scanner driver in the system folder
    Where expected;
  };
  // The FTDI library in the system folder decides the mode. With it, the legacy driver beside this
  // driver wins over the system folder's copy, and with no legacy driver nothing is chosen.
  // Without it, the system folder's USB driver is chosen even when legacy drivers exist, and
  // nothing is chosen when that driver is missing.
  const Case cases[] = {
      {"FTDI, legacy driver beside this one", true, true, true, true, kOwn},
      {"FTDI, legacy driver only in the system folder", true, false, true, true, kSystem},
      {"FTDI, no legacy driver", true, false, false, true, kNone},
      {"no FTDI: the system folder's USB driver", false, true, true, true, kUsbInSystem},
      {"no FTDI, no USB driver in the system folder", false, true, true, false, kNone},
      {"nothing at all", false, false, false, false, kNone},
  };
  for (const Case& c : cases) {
    // New folders for every row, so files touched for one row cannot be seen by the next.
    TempFolder own, system;
    if (c.ftdi) system.Touch(kFtdiLibraryFile);
    if (c.legacyOwn) own.Touch(kLegacyDriverFile);
    if (c.legacySystem) system.Touch(kLegacyDriverFile);
    if (c.usbSystem) system.Touch(kUsbDriverFile);
    // Every row also has an FTDI file in the own folder, so the rows without a system FTDI file
    // show that the own copy is ignored.
    own.Touch(kFtdiLibraryFile);  // the FTDI library counts only in the system folder
    // For example, a row expecting kSystem compares against system.File(kLegacyDriverFile), the
    // second entry.
    const std::string expected[] = {"", own.File(kLegacyDriverFile), system.File(kLegacyDriverFile),
                                    system.File(kUsbDriverFile)};
    EXPECT_EQ(LegacyFile_Choose({own.Path(), system.Path()}), expected[c.expected]) << c.name;
  }
}

// The working folder holds all three files, so a lookup relative to it would find one; every call
// must still return the empty string.
TEST(LegacyFileChoice, NeverFromTheWorkingFolder) {
  TempFolder work;
  for (const char* f : {kFtdiLibraryFile, kLegacyDriverFile, kUsbDriverFile}) work.Touch(f);
  // The checks below are EXPECTs, so a failing one does not skip restoring the working folder at
  // the end.
  const fs::path before = fs::current_path();
  fs::current_path(work.Path());
  // Folders that are not absolute would name the working folder.
  EXPECT_EQ(LegacyFile_Choose({".", "."}), "");
  // Empty strings, "./" and a bare "lib" are all relative, just as "." is.
  EXPECT_EQ(LegacyFile_Choose({"", ""}), "");
  EXPECT_EQ(LegacyFile_Choose({"./", "lib"}), "");
  fs::current_path(before);
}

// The settings key sets the system folder; with the key absent, the folder falls back to
// TG_SYSTEM_LIBRARY_FOLDER from the build.
TEST(LegacyFileChoice, TheSystemFolderComesFromTheSettings) {
  TempSettings settings(std::string(kSystemLibraryFolderKey) + " = /opt/scanner/lib\n");
  EXPECT_EQ(Legacy_Folders().system, "/opt/scanner/lib");
  settings.Write("# nothing\n");
  EXPECT_EQ(Legacy_Folders().system, TG_SYSTEM_LIBRARY_FOLDER);
  // The own folder has no setting here and still has to resolve to a path.
  EXPECT_FALSE(Legacy_Folders().own.empty()) << "this driver's own folder";
}

// Two symbols of the fake belong to one object; the fake's VANTY_Init and the VANTY_Init linked
// into this test belong to different objects; a null pointer matches nothing.
TEST(LegacyFileChoice, ObjectsAreToldApartByTheFileTheyWereLoadedFrom) {
  FakeControl fake;
  ASSERT_NE(fake.handle, nullptr) << dlerror();
  const void* fakeInit = dlsym(fake.handle, "VANTY_Init");
  const void* fakeEnd = dlsym(fake.handle, "VANTY_End");
  EXPECT_TRUE(Legacy_SameObject(fakeInit, fakeEnd));
  // &::VANTY_Init is the export this test is linked against, not the fake's.
  EXPECT_FALSE(Legacy_SameObject(fakeInit, reinterpret_cast<const void*>(&::VANTY_Init)));
  EXPECT_FALSE(Legacy_SameObject(nullptr, fakeInit));
}

// ---- binding and forwarding against the fake ------------------------------

// Only legacy scanners on the bus (two of product id 0x0600), the FTDI
// library in the system folder and the fake legacy driver beside this driver.
class VantyLegacy : public VantyTest {
 protected:
  // After the base setup the current scanner is unplugged, so only the two legacy scanners remain.
  // An empty FTDI file is enough to choose legacy mode, and the fake is linked under the legacy
  // driver's file name.
  void SetUp() override {
    VantyTest::SetUp();
    ASSERT_NE(fake_.handle, nullptr) << dlerror();
    // Clears whatever the base setup caused the fake to log.
    fake_.Reset();
    device_->Unplug();
    legacyOnBus_[0] = &backend_.AddDevice(OnBus(0x0600));
    legacyOnBus_[1] = &backend_.AddDevice(OnBus(0x0600));
    system_.Touch(kFtdiLibraryFile);
    own_.Link(kLegacyDriverFile, FAKE_LEGACY_PATH);
    UseFolders(own_.Path(), system_.Path());
  }
  void TearDown() override {
    VantyTest::TearDown();
    // Drops the folders set by the tests once the base teardown has run.
    Legacy_SetFolders(nullptr);
  }
  void UseFolders(const std::string& own, const std::string& system) {
    const LegacyFolders folders{own, system};
    Legacy_SetFolders(&folders);
  }
  // A successful open binds the fake and enters legacy mode; the log is then cleared, so tests see
  // only the calls that follow.
  void OpenLegacy() {
    ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
    fake_.Reset();
  }

  // Unplugs both legacy scanners added in SetUp; Plug brings them back.
  void UnplugLegacyScanners() {
    for (sim::SimUsbDevice* d : legacyOnBus_) d->Unplug();
  }

  FakeControl fake_;
  TempFolder own_, system_;
  sim::SimUsbDevice* legacyOnBus_[2] = {};
};

// One export call paired with the log entry the fake must record for it.
struct Route {
  const char* name;
  std::function<int()> call;
  std::string expected;  // the call the legacy driver receives
};

// The macro turns the export name into text, wraps the call in a lambda that captures the
// arguments by reference, and builds the expected entry with LegacyCallText from the same name and
// arguments. __VA_OPT__ drops the comma for exports without arguments, such as VANTY_CaptureImage.
#define ROUTE(name, ...)                                                                       \
  Route {                                                                                      \
#name, [&] { return name(__VA_ARGS__); }, LegacyCallText(#name __VA_OPT__(, ) __VA_ARGS__) \
  }

// Does nothing; it gives VANTY_ExposureSetup a real function pointer, whose value must reach the
// fake unchanged.
void Callback(int, const uint8_t*, int) {}

// Every forwarded export must return the legacy driver's status unchanged and cause exactly one
// legacy call with the same arguments.
TEST_F(VantyLegacy, EveryExportGoesToTheLegacyDriverInLegacyMode) {
  OpenLegacy();
  // The buffers' contents do not matter; only the values and addresses handed over are compared.
  uint8_t b8[64] = {}, c16[16] = {}, mapping[64] = {};
  uint16_t w16 = 0, w16b = 0, w16c = 0;
  uint32_t u32 = 0, u32b = 0;
  int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0;
  char text[64] = {};
  VantyScannerInfo info{};
  void* buffer = b8;
  const VantyExposureCallback callback = &Callback;
  const Route routes[] = {
      ROUTE(VANTY_SensorConfiguration, uint8_t(30), uint8_t(2), uint16_t(4), &w16),
      ROUTE(VANTY_GetBackgroundCompensation, &i1),
      ROUTE(VANTY_GetScannerInfo, &info),
      ROUTE(VANTY_CaptureImage),
      ROUTE(VANTY_RandomString, b8, 16),
      ROUTE(VANTY_TransferImageNormal, c16, b8, &i1, &i2, uint8_t(2)),
      ROUTE(VANTY_SetOutputDPI, 569),
      ROUTE(VANTY_GetOutputDPI, &i1),
      ROUTE(VANTY_SetCleanImage),
      ROUTE(VANTY_CheckExposure, &i1),
      ROUTE(VANTY_GetContrastLevel, &i1),
      ROUTE(VANTY_SetContrastLevel, -2),
      ROUTE(VANTY_SetBackgroundCompensation, 0),
      ROUTE(VANTY_SetBackgroundCompensationWhite, uint8_t(200)),
      ROUTE(VANTY_GetBackgroundCompensationWhite, b8),
      ROUTE(VANTY_StartCaptureImageRolled),
      ROUTE(VANTY_TransferImageRolled, c16, b8, &i1, &i2, &i3),
      ROUTE(VANTY_StopCaptureImageRolled),
      ROUTE(VANTY_FingerPresence, b8),
      ROUTE(VANTY_ContrastImage, uint8_t(8), mapping),
      ROUTE(VANTY_EnableParallelism, 1),
      ROUTE(VANTY_SerialNumberRequest, c16),
      ROUTE(VANTY_GetSensingElementType, &i1, &i2, &i3, &i4, &i5),
      ROUTE(VANTY_SensorVersion, &w16, &w16b),
      ROUTE(VANTY_SensorVersionPlomt, &w16, &u32, &u32b, b8, b8 + 1, &w16c),
      ROUTE(VANTY_TransferImage, c16, b8, uint8_t(1)),
      ROUTE(VANTY_GetLastImageNormal, b8, &i1, &i2, 1000),
      // Null arguments are the legacy driver's to judge.
      ROUTE(VANTY_FingerPresence, nullptr),
      ROUTE(VANTY_GetLastImageNormal, nullptr, nullptr, nullptr, 500),
      ROUTE(VANTY_SetActiveScanner, 903),
      ROUTE(VANTY_GetBlob, &u32),
      ROUTE(VANTY_MOB_EncryptedInput, uint16_t(0x21)),
      ROUTE(VANTY_MOB_EncryptedOutput, uint16_t(0x22)),
      ROUTE(VANTY_MOB, uint16_t(5), uint32_t(12), b8, &u32, b8 + 16, c16),
      ROUTE(VANTY_PKCS11, uint16_t(6), uint32_t(13), b8, &u32b, b8 + 8, 250),
      ROUTE(VANTY_HostConfig, 2, 3000),
      ROUTE(VANTY_SensingElementConfiguration, uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4), b8, b8 + 1),
      ROUTE(VANTY_SensorReset, uint8_t(3), &w16),
      ROUTE(VANTY_CodeTransfer, 1, 2, 0x4000, 256, buffer, &i1, 0),
      ROUTE(VANTY_ExecuteFrom, 0x8000),
      ROUTE(VANTY_EncryptionNegoziation, uint8_t(7), uint16_t(3), uint16_t(5), b8, &w16, &w16b),
      ROUTE(VANTY_SharedSecret, c16),
      ROUTE(VANTY_GetLastError),
      ROUTE(VANTY_ResetPlomtConfigStore),
      ROUTE(VANTY_WritePlomtSetupData, 1, 2, 3, 4),
      ROUTE(VANTY_UpgradePlomtFirmware, uint32_t(4096), b8, 2),
      ROUTE(VANTY_ExposureSetup, callback, 77),
      ROUTE(VANTY_HostConfigEx, -1, 0, 3),
      ROUTE(VANTY_SetIP),
      ROUTE(VANTY_GetPlomtConfigStore, b8, &w16),
      ROUTE(VANTY_GetExposureTarget, b8),
      ROUTE(VANTY_GetLastErrorString, text),
      ROUTE(ForceSensingElementType, uint8_t(9), &i1, &i2, &i3, &i4),
      ROUTE(VANTY_SetExposureTarget, 120),
  };
  // Each route gets its own status, 41 for the first route and 94 for the last of the 54, so an
  // export that returns a fixed value or another call's status is caught.
  int status = 40;
  for (const Route& r : routes) {
    // Reset comes before SetResult, so the log holds just this route's call; exports listed twice,
    // such as VANTY_FingerPresence, get their new status.
    fake_.Reset();
    fake_.SetResult(r.name, ++status);
    EXPECT_EQ(r.call(), status) << r.name << ": the legacy driver's status";
    // A one-entry log shows that the export makes no other call to the legacy driver.
    EXPECT_EQ(fake_.Calls(), std::vector<std::string>{r.expected}) << r.name;
  }
}

// Exports that legacy mode does not simply hand on, or whose answer it changes.
TEST_F(VantyLegacy, ExportsWithTheirOwnRulesInLegacyMode) {
  OpenLegacy();
  char version[16] = {};
  EXPECT_EQ(VANTY_Version(version), VANTY_OK);
  EXPECT_STREQ(version, "4.5") << "this driver's version";
  EXPECT_EQ(VANTY_Init(), VANTY_OK);
  EXPECT_EQ(VANTY_SetBlob(3), VANTY_OK);
  EXPECT_EQ(VANTY_SetBlobEx(5, 5), VANTY_OK);
  // In legacy mode the version, VANTY_Init and the scanner selection are answered here; the
  // selection is applied at the next open.
  EXPECT_EQ(fake_.Calls(), Names{}) << "version, init and selection stay here";

  // The legacy driver is asked for its number, but 5 is what callers see.
  fake_.SetResult("VANTY_GetDriverNum", 9);
  int number = 0;
  EXPECT_EQ(VANTY_GetDriverNum(&number), 9);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(fake_.Calls(), Names{LegacyCallText("VANTY_GetDriverNum", &number)});

  // The host configuration: the defaults, then what the legacy driver writes.
  fake_.Reset();
  // GetHostConfigData fills in the defaults before the legacy driver writes: portCode 7 comes from
  // the fake, timeoutMs 2000 is the default the fake did not touch.
  VantyHostConfig config{};
  EXPECT_EQ(VANTY_GetHostConfigData(&config), VANTY_OK);
  EXPECT_EQ(config.portCode, 7) << "written by the legacy driver";
  EXPECT_EQ(config.timeoutMs, 2000) << "the default, which the legacy driver left";
  // Names() holds only the function names of the logged calls, without the arguments that Calls()
  // shows.
  EXPECT_EQ(fake_.Names(), Names{"VANTY_GetHostConfigData"});

  // Closing leaves legacy mode; the exports then answer as without a scanner.
  fake_.Reset();
  fake_.SetResult("VANTY_CloseStandbyChannel", 110);
  // VANTY_CloseChannel is handed on as the legacy VANTY_CloseStandbyChannel; the fake's 110 is
  // returned, and legacy mode still ends.
  EXPECT_EQ(VANTY_CloseChannel(), 110);
  EXPECT_EQ(fake_.Names(), Names{"VANTY_CloseStandbyChannel"});
  fake_.Reset();
  // Outside legacy mode the capture is refused with VANTY_ERR_STATE, while VANTY_GetBlob and
  // VANTY_GetDriverNum answer VANTY_OK here.
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE);
  EXPECT_EQ(VANTY_GetBlob(nullptr), VANTY_OK);
  EXPECT_EQ(VANTY_StartCaptureImageRolled(), VANTY_ERR_STATE);
  EXPECT_EQ(VANTY_GetDriverNum(&number), VANTY_OK);
  EXPECT_EQ(fake_.Calls(), Names{}) << "nothing forwarded outside legacy mode";
  // Legacy scanners were counted, so the host configuration still comes from there.
  EXPECT_EQ(VANTY_GetHostConfigData(&config), VANTY_OK);
  EXPECT_EQ(fake_.Names(), Names{"VANTY_GetHostConfigData"});

  // Back in legacy mode, the export VANTY_CloseStandbyChannel goes to the legacy function of the
  // same name.
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  fake_.Reset();
  EXPECT_EQ(VANTY_CloseStandbyChannel(), VANTY_OK);
  EXPECT_EQ(fake_.Names(), Names{"VANTY_CloseStandbyChannel"});
}

// With a selection the open restarts the legacy session: VANTY_End, the selection, VANTY_Init,
// then the open. SetBlobEx always hands on driver number 5, so (905, 2) becomes (905, 5). SetBlob
// ids from 900 to 999 become SetBlobEx(id - 900, 5): 905 gives slot 5 and 999 slot 99, while 899
// and 1000 pass through as SetBlob.
TEST_F(VantyLegacy, OpenBindsSelectsAndOpens) {
  struct Case {
    const char* name;
    std::function<void()> select;
    Names calls;
  };
  const Case cases[] = {
      {"no selection", [] {}, {"VANTY_Init()", "VANTY_OpenChannel()"}},
      {"VANTY_SetBlobEx(5, 5)",
       [] { VANTY_SetBlobEx(5, 5); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlobEx(5,5)", "VANTY_Init()", "VANTY_OpenChannel()"}},
      {"VANTY_SetBlobEx(905, 2): driver number 5 handed on",
       [] { VANTY_SetBlobEx(905, 2); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlobEx(905,5)", "VANTY_Init()", "VANTY_OpenChannel()"}},
      {"VANTY_SetBlob(3)",
       [] { VANTY_SetBlob(3); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlob(3)", "VANTY_Init()", "VANTY_OpenChannel()"}},
      // A device id of a legacy device record names its slot.
      {"VANTY_SetBlob(905): slot 5",
       [] { VANTY_SetBlob(905); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlobEx(5,5)", "VANTY_Init()", "VANTY_OpenChannel()"}},
      {"VANTY_SetBlob(999): slot 99",
       [] { VANTY_SetBlob(999); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlobEx(99,5)", "VANTY_Init()", "VANTY_OpenChannel()"}},
      {"VANTY_SetBlob(1000): a configuration id of the legacy driver",
       [] { VANTY_SetBlob(1000); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlob(1000)", "VANTY_Init()", "VANTY_OpenChannel()"}},
      {"VANTY_SetBlob(899)",
       [] { VANTY_SetBlob(899); },
       {"VANTY_Init()", "VANTY_End()", "VANTY_SetBlob(899)", "VANTY_Init()", "VANTY_OpenChannel()"}},
  };
  for (const Case& c : cases) {
    // Ending first means every case binds anew, so each log starts with VANTY_Init.
    VANTY_End();
    fake_.Reset();
    c.select();
    ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK) << c.name;
    Names calls = fake_.Calls();
    // The binding checks the legacy driver's resolution; its output is the binding's own.
    ASSERT_GE(calls.size(), 2u) << c.name;
    // The second call is the binding's VANTY_GetOutputDPI check; only its name is compared,
    // because its argument points into the binding's own storage, and the entry is then removed.
    EXPECT_EQ(calls[1].substr(0, calls[1].find('(')), "VANTY_GetOutputDPI") << c.name;
    calls.erase(calls.begin() + 1);
    EXPECT_EQ(calls, c.calls) << c.name;
    // From now on the legacy driver serves the channel.
    fake_.Reset();
    // After the open, the capture goes to the legacy driver.
    EXPECT_EQ(VANTY_CaptureImage(), VANTY_OK) << c.name;
    EXPECT_EQ(fake_.Names(), Names{"VANTY_CaptureImage"}) << c.name;
  }
}

// Every failure, whether the file is missing or the legacy Init, the DPI check or the open fails,
// ends as VANTY_ERR_NO_SCANNER and leaves legacy mode off.
TEST_F(VantyLegacy, EveryFailureOfTheLegacyOpenIs118) {
  struct Case {
    const char* name;
    const char* failing;  // a legacy function that fails, or none
    bool noFtdi;
  };
  const Case cases[] = {{"no FTDI library and no USB driver in the system folder", nullptr, true},
                        {"the legacy VANTY_Init fails", "VANTY_Init", false},
                        {"the binding's VANTY_GetOutputDPI fails", "VANTY_GetOutputDPI", false},
                        {"the legacy open fails", "VANTY_OpenChannel", false}};
  for (const Case& c : cases) {
    VANTY_End();
    fake_.Reset();
    if (c.failing) fake_.SetResult(c.failing, 116);
    // The "/none" folder does not exist, so it has neither the FTDI library nor a USB driver.
    UseFolders(own_.Path(), c.noFtdi ? own_.Path() + "/none" : system_.Path());
    EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << c.name;
    fake_.Reset();
    EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE) << c.name << ": not in legacy mode";
    // An empty log shows the capture was answered here and not handed on.
    EXPECT_EQ(fake_.Calls(), Names{}) << c.name;
  }
}

// The legacy driver is bound; restarting its session on the selected
// scanner fails.
TEST_F(VantyLegacy, AFailedSelectionOnceBound) {
  // Opening and closing once leaves the fake bound, so a later open only restarts its session.
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  fake_.Reset();
  fake_.SetResult("VANTY_Init", 116);
  VANTY_SetBlob(3);
  EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER);
  // With the legacy VANTY_Init failing, the open stops before any legacy VANTY_OpenChannel.
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_End", "VANTY_SetBlob", "VANTY_Init"})) << "no legacy open";
  fake_.Reset();
  // The failing VANTY_Init is set again after each Reset, so every restart below fails as well.
  fake_.SetResult("VANTY_Init", 116);
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE) << "not in legacy mode";

  int count = -1;
  // The enumeration restarts the session with the pending selection, and when VANTY_Init fails it
  // reports VANTY_OK with a count of 0 instead of asking the legacy driver.
  EXPECT_EQ(VANTY_EnumerateAll(&count), VANTY_OK) << "the enumeration counts nothing";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_End", "VANTY_SetBlob", "VANTY_Init"})) << "no legacy enumeration";

  // The enumeration left no legacy scanner counted: the record query counts
  // them again, selects and reports the failure.
  fake_.Reset();
  fake_.SetResult("VANTY_Init", 116);
  VantyDeviceRecord record;
  // Unlike the open, the record query returns the legacy VANTY_Init's own status, 116.
  EXPECT_EQ(VANTY_GetFirstDevice(&record), 116);
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_End", "VANTY_SetBlob", "VANTY_Init"}));
}

// Each fake variant lacks one name of the interface, the last of its kind.
TEST_F(VantyLegacy, ALibraryThatLacksANameIsNotBound) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {{"the last required name missing", FAKE_LEGACY_NO_REQUIRED_PATH},
                        {"the last pass-through name missing", FAKE_LEGACY_INCOMPLETE_PATH}};
  for (const Case& c : cases) {
    LegacyApi api;
    // The load fails with -1, and a null VANTY_Init shows that the names found before the missing
    // one are not kept in api.
    EXPECT_EQ(LegacyApi_Load(c.path, api), -1) << c.name;
    EXPECT_EQ(api.VANTY_Init, nullptr) << c.name << ": nothing of it is kept";
    // With RTLD_NOLOAD, dlopen only finds a library that is already loaded, so a failed load
    // leaves the library mapped.
    EXPECT_NE(dlopen(c.path, RTLD_NOW | RTLD_NOLOAD), nullptr) << c.name << ": the library stays loaded";

    TempFolder own;
    own.Link(kLegacyDriverFile, c.path);
    UseFolders(own.Path(), system_.Path());
    // With no complete interface nothing is bound: the open reports no scanner, the enumeration
    // counts 0 and the record query reports VANTY_ERR_UNSUPPORTED.
    EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << c.name;
    int count = -1;
    EXPECT_EQ(VANTY_EnumerateAll(&count), VANTY_OK) << c.name;
    EXPECT_EQ(count, 0) << c.name;
    VantyDeviceRecord record;
    EXPECT_EQ(VANTY_GetFirstDevice(&record), VANTY_ERR_UNSUPPORTED) << c.name;
  }
  // The folders point at the incomplete libraries, so the complete fake gets no calls.
  EXPECT_EQ(fake_.Calls(), Names{}) << "the complete fake is not involved";
}

TEST_F(VantyLegacy, ALegacyDriverPlantedInTheWorkingFolderIsNotLoaded) {
  TempFolder work;
  // A real copy of the fake plus an FTDI file, so the working folder alone would make a complete
  // legacy setup.
  work.Copy(kLegacyDriverFile, FAKE_LEGACY_PATH);
  work.Touch(kFtdiLibraryFile);
  TempFolder emptyOwn;
  const fs::path before = fs::current_path();
  fs::current_path(work.Path());
  struct Case {
    const char* name;
    std::string own, system;
  };
  // First an empty own folder with a system folder that has FTDI but no legacy driver, then
  // relative folders that would name the working folder.
  const Case cases[] = {{"not beside this driver, not in the system folder", emptyOwn.Path(), system_.Path()},
                        {"folders that are not absolute", ".", "."}};
  for (const Case& c : cases) {
    UseFolders(c.own, c.system);
    EXPECT_EQ(VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << c.name;
    int count = -1;
    EXPECT_EQ(VANTY_EnumerateAll(&count), VANTY_OK) << c.name;
    EXPECT_EQ(count, 0) << c.name;
  }
  fs::current_path(before);
  // No object of the process comes from the working folder.
  std::string loaded;
  // dl_iterate_phdr visits every loaded object; the lambda captures nothing, so it converts to the
  // C callback and gets the string through data. It collects the names that contain "usbfwd_", and
  // returning 0 keeps the walk going.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("usbfwd_") != std::string::npos) *static_cast<std::string*>(data) += name + " ";
        return 0;
      },
      &loaded);
  // None of the collected paths may lie under the working folder.
  EXPECT_EQ(loaded.find(work.Path()), std::string::npos) << loaded;
  EXPECT_EQ(fake_.Calls(), Names{});
}

TEST_F(VantyLegacy, EnumerationAsksTheLegacyDriver) {
  // The fake reports 3 devices; the count comes from the legacy driver, not from the two scanners
  // on the simulated bus.
  fake_.SetDeviceCount(3);
  int count = -1;
  ASSERT_EQ(VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 3);
  // Enumerating binds the fake first, with VANTY_Init and the DPI check, before handing on
  // VANTY_EnumerateAll.
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_Init", "VANTY_GetOutputDPI", "VANTY_EnumerateAll"}));

  // An open legacy channel is closed first; the selection is applied.
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // The selection stays pending while the channel is open.
  VANTY_SetBlobEx(901, 5);
  fake_.Reset();
  fake_.SetDeviceCount(2);
  fake_.SetResult("VANTY_EnumerateAll", 104);
  // The fake's status 104 is returned, and its count of 2 is still written.
  EXPECT_EQ(VANTY_EnumerateAll(&count), 104) << "the legacy driver's status";
  EXPECT_EQ(count, 2);
  // The open channel is closed, the session restarted with the selection, and the enumeration
  // handed on; there is no DPI check because the fake is already bound.
  EXPECT_EQ(fake_.Names(),
            (Names{"VANTY_CloseStandbyChannel", "VANTY_End", "VANTY_SetBlobEx", "VANTY_Init", "VANTY_EnumerateAll"}));
  fake_.Reset();
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE) << "legacy mode ended";
  EXPECT_EQ(fake_.Calls(), Names{});
}

// Whatever the cause, the enumeration answers VANTY_OK with a count of 0.
TEST_F(VantyLegacy, EnumerationCountsNothingWhenTheLegacyDriverCannotBeAsked) {
  struct Case {
    const char* name;
    bool legacyOnBus;
    const char* failing;
    bool noDriver;
  };
  const Case cases[] = {{"no legacy scanner on the bus", false, nullptr, false},
                        {"no legacy driver", true, nullptr, true},
                        {"the legacy VANTY_Init fails", true, "VANTY_Init", false},
                        {"the binding's VANTY_GetOutputDPI fails", true, "VANTY_GetOutputDPI", false}};
  for (const Case& c : cases) {
    VANTY_End();
    fake_.Reset();
    UnplugLegacyScanners();
    // A scanner of product id 0x0500 is what these cases count as a legacy scanner on the bus.
    if (c.legacyOnBus) backend_.AddDevice(OnBus(0x0500));
    if (c.failing) fake_.SetResult(c.failing, 7);
    // Using the system folder as the own folder leaves FTDI present but no legacy driver to bind.
    UseFolders(c.noDriver ? system_.Path() : own_.Path(), system_.Path());
    int count = -1;
    EXPECT_EQ(VANTY_EnumerateAll(&count), VANTY_OK) << c.name;
    EXPECT_EQ(count, 0) << c.name;
    // Only with no legacy scanner on the bus is it checked that the fake is never touched.
    if (!c.legacyOnBus) {
      EXPECT_EQ(fake_.Calls(), Names{}) << c.name;
    }
  }
}

TEST_F(VantyLegacy, DeviceRecordsFromTheLegacyDriver) {
  VantyDeviceRecord record;
  // Filling with 0xEE makes any field the query leaves unwritten fail the checks below.
  std::memset(&record, 0xEE, sizeof(record));
  ASSERT_EQ(VANTY_GetFirstDevice(&record), VANTY_OK);
  // Ids 900 and 901 for the two records are the ids that SetBlob turns into slots 0 and 1.
  EXPECT_EQ(record.deviceId, 900);
  EXPECT_STREQ(record.modelName, "Legacy A");
  EXPECT_STREQ(record.serialText, "LEG-0001") << "model 12 carries the legacy serial";
  EXPECT_EQ(uint32_t(record.versionWord), 32u) << "copied out of the packed record";
  EXPECT_EQ(record.status, 0);
  // The query binds the fake, gets the record, then opens a channel just long enough to ask for
  // the serial and version, and closes it.
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_Init", "VANTY_GetOutputDPI", "VANTY_GetFirstDevice", "VANTY_OpenChannel",
                                  "VANTY_SerialNumberRequest", "VANTY_SensorVersion", "VANTY_CloseStandbyChannel"}))
      << "bound, described, and opened for the version fields and closed again";

  fake_.Reset();
  ASSERT_EQ(VANTY_GetNextDevice(&record), VANTY_OK);
  EXPECT_EQ(record.deviceId, 901);
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_GetNextDevice", "VANTY_OpenChannel", "VANTY_SerialNumberRequest",
                                  "VANTY_SensorVersion", "VANTY_CloseStandbyChannel"}));
  // Only two legacy scanners are plugged, so a third query reports no scanner.
  EXPECT_EQ(VANTY_GetNextDevice(&record), VANTY_ERR_NO_SCANNER) << "two scanners";
  // The query's own channel did not leave legacy mode on.
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE) << "the query's channel is closed";
}

// With a legacy channel already open, the query uses it without opening or closing one, so legacy
// mode remains.
TEST_F(VantyLegacy, TheOpenLegacyChannelDescribesItself) {
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  fake_.Reset();
  VantyDeviceRecord record;
  ASSERT_EQ(VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_GetFirstDevice", "VANTY_SerialNumberRequest", "VANTY_SensorVersion"}));
  fake_.Reset();
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_OK) << "still in legacy mode";
  EXPECT_EQ(fake_.Names(), Names{"VANTY_CaptureImage"});
}

TEST_F(VantyLegacy, TheSelectionHoldsUntilADeviceRecordQueryResetsIt) {
  // Every open with a selection restarts the session: VANTY_End, VANTY_SetBlob, VANTY_Init, then
  // the open.
  const Names reselect = {"VANTY_End", "VANTY_SetBlob", "VANTY_Init", "VANTY_OpenChannel"};
  VANTY_SetBlob(3);
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  fake_.Reset();
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  EXPECT_EQ(fake_.Names(), reselect) << "every legacy open selects again";

  // With a scanner selected, the query describes the first scanner over a
  // channel of its own, which ends legacy mode.
  fake_.Reset();
  VantyDeviceRecord record;
  // The query does not restart the session; it opens a channel of its own, and closing that
  // channel ends legacy mode.
  ASSERT_EQ(VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_GetFirstDevice", "VANTY_OpenChannel", "VANTY_SerialNumberRequest",
                                  "VANTY_SensorVersion", "VANTY_CloseStandbyChannel"}));
  fake_.Reset();
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE) << "legacy mode ended";
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // After the query the open restarts nothing, which shows the selection was cleared.
  EXPECT_EQ(fake_.Names(), Names{"VANTY_OpenChannel"}) << "the selection is gone";
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);

  // The next-device query resets it too.
  VANTY_SetBlob(3);
  // VANTY_GetNextDevice clears the pending VANTY_SetBlob(3) in the same way.
  ASSERT_EQ(VANTY_GetNextDevice(&record), VANTY_OK);
  fake_.Reset();
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  EXPECT_EQ(fake_.Names(), Names{"VANTY_OpenChannel"});
}

TEST_F(VantyLegacy, DeviceRecordFailures) {
  VantyDeviceRecord record;
  UnplugLegacyScanners();
  // With no legacy scanner counted, the query fails before the legacy driver is looked for.
  EXPECT_EQ(VANTY_GetFirstDevice(&record), VANTY_ERR_NO_SCANNER) << "no legacy scanner counted";
  for (sim::SimUsbDevice* d : legacyOnBus_) d->Plug();
  // A folder without the legacy driver makes the query report VANTY_ERR_UNSUPPORTED.
  UseFolders(system_.Path(), system_.Path());
  EXPECT_EQ(VANTY_GetFirstDevice(&record), VANTY_ERR_UNSUPPORTED) << "no legacy driver";
  EXPECT_EQ(fake_.Calls(), Names{});

  UseFolders(own_.Path(), system_.Path());
  fake_.SetResult("VANTY_GetFirstDevice", 104);
  // The legacy failure is returned and also written to the record's status field.
  EXPECT_EQ(VANTY_GetFirstDevice(&record), 104);
  EXPECT_EQ(record.status, 104) << "the legacy failure in the status word";

  fake_.Reset();
  fake_.SetResult("VANTY_OpenChannel", 116);
  // When the open for the version fields fails, both the return value and the status field hold
  // VANTY_ERR_NO_SCANNER, not the fake's 116.
  EXPECT_EQ(VANTY_GetFirstDevice(&record), VANTY_ERR_NO_SCANNER);
  EXPECT_EQ(record.status, VANTY_ERR_NO_SCANNER) << "the open's failure in the status word";
}

TEST_F(VantyLegacy, EndEndsTheLegacySessionAndARebindStartsItAgain) {
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  fake_.Reset();
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  // VANTY_End first closes the legacy channel, then ends the legacy session.
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_CloseStandbyChannel", "VANTY_End"}));
  fake_.Reset();
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE);
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // The next open binds again, with VANTY_Init and the DPI check.
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_Init", "VANTY_GetOutputDPI", "VANTY_OpenChannel"}))
      << "bound again: the legacy session starts again";
  fake_.Reset();
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  // A second VANTY_End finds no session and calls nothing.
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_CloseStandbyChannel", "VANTY_End"})) << "ended once";
}

TEST_F(VantyLegacy, ALegacyCloseFailureAtEndIsReturnedAndTheLegacySessionKept) {
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  fake_.Reset();
  fake_.SetResult("VANTY_CloseStandbyChannel", 110);
  // The failed close's 110 is returned, and the legacy VANTY_End is not called.
  EXPECT_EQ(VANTY_End(), 110);
  EXPECT_EQ(fake_.Names(), Names{"VANTY_CloseStandbyChannel"}) << "the legacy session is not ended";
  fake_.Reset();
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_ERR_STATE) << "legacy mode ended";
  // Still bound: an open needs no new binding, and a later end ends the session.
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // The binding and the legacy session remain, so the open needs only the legacy open.
  EXPECT_EQ(fake_.Names(), Names{"VANTY_OpenChannel"});
  fake_.Reset();
  fake_.SetResult("VANTY_CloseStandbyChannel", 110);
  EXPECT_EQ(VANTY_CloseChannel(), 110);
  // A close that returned 110 still counts the channel as closed, so this End calls only the
  // legacy VANTY_End.
  EXPECT_EQ(VANTY_End(), VANTY_OK) << "no legacy channel left to close";
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_CloseStandbyChannel", "VANTY_End"}));
}

TEST_F(VantyLegacy, ACurrentScannerThatOpensInLegacyModeKeepsTheLegacyBackground) {
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // The current scanner is plugged back while legacy mode is on.
  device_->Plug();
  fake_.Reset();
  const size_t mark = Mark();
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // The second open goes to the current scanner; the only legacy call is
  // VANTY_SetBackgroundCompensation(1).
  EXPECT_EQ(fake_.Calls(), Names{"VANTY_SetBackgroundCompensation(1)"});
  // Nothing was written to the current scanner's settings after the mark.
  EXPECT_TRUE(SettingsSince(mark).empty()) << "no quality setting on the current scanner";
  VANTY_End();
}

TEST_F(VantyLegacy, EndWithACurrentScannerOpenedInLegacyModeLeavesNoChannelBehind) {
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  device_->Plug();
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  // The current scanner holds one open handle after the second open.
  ASSERT_EQ(device_->OpenHandles(), 1);
  fake_.Reset();
  fake_.SetResult("VANTY_CloseStandbyChannel", 110);
  // Here the legacy close's 110 is not returned; End still ends the legacy session and closes the
  // current scanner's handle.
  EXPECT_EQ(VANTY_End(), VANTY_OK) << "the legacy close's answer does not count here";
  EXPECT_EQ(fake_.Names(), (Names{"VANTY_CloseStandbyChannel", "VANTY_End"}));
  EXPECT_EQ(device_->OpenHandles(), 0);

  // A new session serves the current scanner over a channel of its own.
  fake_.Reset();
  // After End, a new session serves the current scanner directly: one handle, a working capture,
  // and no legacy calls.
  ASSERT_EQ(VANTY_Init(), VANTY_OK);
  ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK);
  EXPECT_EQ(device_->OpenHandles(), 1);
  EXPECT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_EQ(VANTY_CloseChannel(), VANTY_OK);
  EXPECT_EQ(fake_.Calls(), Names{});
}

}  // namespace
}  // namespace tg::usb::testing
