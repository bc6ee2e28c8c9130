// The dialog's controller through the headless view, with a scripted
// driver, SDK, system and USB tree on a fake clock: relabelling, the status
// polling and its statuses, and the Report and Fingerprint buttons.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_sdk.hpp"
#include "fake_vanty.hpp"
#include "killed_save.hpp"
#include "tg/diagnostic/diagnostic_tool.hpp"
#include "tg/diagnostic/headless_view.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::diagnostic::testing {
namespace {

namespace fs = std::filesystem;

struct Tool : ::testing::Test {
  platform::FakeClock clock{10'000};
  FakeVanty vanty{clock};
  FakeSdk sdk{clock};
  FakeProbes probes;
  FakeUsb usb;
  HeadlessView view;
  DiagnosticTool tool{view, DiagPorts{vanty, sdk, probes, usb, clock}};
  fs::path folder = fs::temp_directory_path() / ("tg_diag_tool_" + std::to_string(::getpid()));

  Tool() {
    fs::create_directories(folder);
    vanty.lightResultMask = 0xFFFC;  // LED bits of parameter 50 never set: no red-green LEDs
  }
  ~Tool() override { fs::remove_all(folder); }

  const DiagControl& Control(int id) { return view.last[id]; }
  void Poll() {
    ASSERT_TRUE(view.timer.has_value());
    view.RunTimer(tool, clock);
  }
  void StartAndPoll() {
    tool.Start();
    Poll();
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Tool, RelabelsInTheUsersLanguage) {
  struct Case {
    bool italian;
    const char* model;
    const char* report;
    const char* fingerprint;
    const char* group;
  };
  const Case cases[] = {{false, "Device model:", "Report", "Fingerprint", "Device status"},
                        {true, "Modello dispositivo:", "Report", "Impronta", "Stato dispositivo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.italian);
    probes.italian = c.italian;
    HeadlessView v;
    DiagnosticTool t(v, DiagPorts{vanty, sdk, probes, usb, clock});
    t.Start();
    EXPECT_EQ(t.Language(), c.italian ? DiagLanguage::Italian : DiagLanguage::English);
    EXPECT_EQ(v.last[kIdModelLabel].text, c.model);
    EXPECT_EQ(v.last[kIdReportButton].text, c.report);
    EXPECT_EQ(v.last[kIdFingerprintButton].text, c.fingerprint);
    EXPECT_EQ(v.last[kIdStatusGroup].text, c.group);
    for (int id : {kIdModelValue, kIdDriverValue, kIdSdkValue, kIdSystemValue}) EXPECT_EQ(v.last[id].text, "-");
    EXPECT_EQ(v.last[kIdStatusText].text, "");
    for (int id :
         {kIdFingerprintButton, kIdFingerprintText, kIdStatusGroup, kIdStatusText, kIdReportButton, kIdReportText}) {
      EXPECT_FALSE(v.last[id].enabled) << id;
    }
    EXPECT_TRUE(v.last[kIdOk].enabled);
    EXPECT_FALSE(v.last[kIdProgress].visible);
    EXPECT_EQ(v.timerStarts, std::vector<uint32_t>{100});
  }
  EXPECT_EQ(GetDiagText(kMsgSystemModule, DiagLanguage::Italian), "Modulo di sistema:");
}

TEST_F(Tool, PollsEverySecondUntilTheScannerIsIdentified) {
  usb.present = false;
  tool.Start();
  for (int i = 0; i < 3; ++i) Poll();
  EXPECT_EQ(view.timerStarts, (std::vector<uint32_t>{100, 1000, 1000, 1000}));
  EXPECT_EQ(clock.NowMs(), 10'000u + 100 + 2000);
  EXPECT_EQ(Control(kIdModelValue).text, "Scanner not connected");
  EXPECT_EQ(Control(kIdDriverValue).text, "ZELK v.4.5");
  EXPECT_EQ(Control(kIdSdkValue).text, "Qorvi v.4.1.0.0");

  // A USB device that is no scanner keeps the polling going.
  usb.present = true;
  usb.Device(0x046D, 0xC52B);
  Poll();
  EXPECT_EQ(Control(kIdModelValue).text, "Waiting scanner...");
  EXPECT_EQ(view.timerStarts.back(), 1000u);

  // The scanner arrives: identified, checked, and the polling ends.
  usb.Device(usb::ScannerVendorId, 0x0700);
  Poll();
  EXPECT_FALSE(view.timer.has_value());
  EXPECT_EQ(view.timerStarts.size(), 5u);
  EXPECT_EQ(Control(kIdModelValue).text, "Palvo");
  EXPECT_EQ(Control(kIdSystemValue).text, "v.1.0.26");
  EXPECT_EQ(Control(kIdStatusText).text, "Ready");
  for (int id :
       {kIdFingerprintButton, kIdFingerprintText, kIdReportButton, kIdReportText, kIdStatusGroup, kIdStatusText}) {
    EXPECT_TRUE(Control(id).enabled) << id;
  }
}

TEST_F(Tool, DeviceInformationStatuses) {
  struct Case {
    const char* name;
    uint16_t product;
    std::map<std::string, FileVersion> versions;
    int usbStatus;
    std::string model, system, status;
    bool polling;
  };
  const Case cases[] = {
      {"group A with legacy driver 3.2",
       0x0500,
       {{"vanty_legacy_64.dll", {3, 2, 0}}},
       0,
       "Tessarigon scanner",
       "Tessarigon v.3.2",
       "This device need driver version 3.1 to work. Please download from Tessarigon web page",
       true},
      {"group A with legacy driver 3.1 and the FTDI library",
       0x0300,
       {{"vanty_legacy_64.dll", {3, 1, 0}}, {"ftd2xx.dll", {2, 12, 28}}},
       0,
       "Tessarigon scanner",
       "Tessarigon v.3.1 (sys: 2.12.28)",
       "Ready",
       false},
      {"group B with any legacy driver",
       0x0600,
       {{"vanty_legacy_64.dll", {4, 0, 0}}},
       0,
       "Tessarigon scanner",
       "Tessarigon v.4.0",
       "Ready",
       false},
      {"legacy scanner without its driver",
       0x0201,
       {},
       0,
       "Tessarigon scanner",
       "-",
       "Please reboot PC to complete driver installation",
       true},
      {"current scanner, USB layer version unreadable", 0x0700, {}, kProbeNoInformation, "Palvo", "-", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usb.ports.clear();
    usb.Device(usb::ScannerVendorId, c.product);
    probes.versions = c.versions;
    probes.versions["qorviscan.dll"] = {4, 1, 0};
    probes.usbStatus = c.usbStatus;
    HeadlessView v;
    DiagnosticTool t(v, DiagPorts{vanty, sdk, probes, usb, clock});
    t.Start();
    v.RunTimer(t, clock);
    EXPECT_EQ(v.last[kIdModelValue].text, c.model);
    EXPECT_EQ(v.last[kIdSystemValue].text, c.system);
    EXPECT_EQ(v.last[kIdStatusText].text, c.status);
    EXPECT_EQ(v.timer.has_value(), c.polling);
    if (c.polling) {
      EXPECT_EQ(*v.timer, 1000u);
    }
    if (c.system == "-" && c.model != "Palvo") {
      EXPECT_EQ(v.last[kIdDriverValue].text, "-");
    }
  }
}

TEST_F(Tool, QuickCheckStatuses) {
  struct Case {
    int code;
    QuickCheckResult r;
    int message, hint;
  };
  auto r = [](int inUse, int connected, int first, int darkConfig, int darkFrame, int light, int slow) {
    QuickCheckResult q;
    q.inUse = inUse;
    q.connected = connected;
    q.firstFrameOk = first;
    q.darkConfigOk = darkConfig;
    q.darkFrameOk = darkFrame;
    q.strongLight = light;
    q.slow = slow;
    return q;
  };
  const Case cases[] = {
      {118, r(1, 0, 0, 0, 0, 0, 0), kMsgScannerInUse, 0},
      {118, r(0, 0, 0, 0, 0, 0, 0), kMsgErrorOpening, 0},
      {5, r(0, 1, 0, 0, 0, 0, 0), kMsgNoRegistration, 0},
      {5, r(0, 1, 1, 0, 0, 0, 0), kMsgMalfunction, 0},
      {5, r(0, 1, 1, 1, 0, 0, 0), kMsgCaptureError, kMsgOtherPort},
      {5, r(0, 1, 1, 1, 1, 0, 0), kMsgError, 0},
      {0, r(0, 1, 1, 1, 1, 1, 1), kMsgSlowPort, 0},
      {0, r(0, 1, 1, 1, 1, 1, 0), kMsgStrongLight, 0},
      {0, r(0, 1, 1, 1, 1, 0, 0), kMsgReady, 0},
  };
  for (const Case& c : cases) {
    const StatusMessage s = QuickCheckStatus(c.code, c.r);
    EXPECT_EQ(s.message, c.message) << "code " << c.code;
    EXPECT_EQ(s.hint, c.hint) << "code " << c.code;
  }
}

TEST_F(Tool, NotReadyTexts) {
  // A scanner on the tree whose channel cannot be opened: in use.
  usb.Device(usb::ScannerVendorId, 0x0700);
  vanty.openStatus = 118;
  vanty.enumerateCount = 1;
  StartAndPoll();
  EXPECT_EQ(Control(kIdStatusText).text,
            "Please check the scanner is not used by another applciation (Not ready. Error code  118)");
  EXPECT_FALSE(view.timer.has_value());
  EXPECT_FALSE(Control(kIdFingerprintButton).enabled);
  EXPECT_TRUE(Control(kIdReportButton).enabled);

  tool.ShowNotReady(kMsgCaptureError, 109, kMsgOtherPort);
  tool.SetTestControls(true, false);
  EXPECT_EQ(Control(kIdStatusText).text,
            "Image capture error (Not ready. Error code  109)\nPlease connect the scanner to a different USB port");
}

TEST_F(Tool, FingerprintNeedsTheSdk) {
  usb.Device(usb::ScannerVendorId, 0x0700);
  sdk.status["Init"] = 1;
  probes.versions.clear();
  StartAndPoll();
  EXPECT_EQ(Control(kIdStatusText).text, "Ready");
  EXPECT_EQ(Control(kIdSdkValue).text, "Qorvi SDK not found");
  EXPECT_FALSE(Control(kIdFingerprintButton).enabled);
}

struct Report : Tool {
  Report() {
    vanty.writeStatus[90] = 1;  // no LED panel: the red and green LEDs are tested
    view.fallbackAnswer = [](const ShownMessage& m) {
      return m.buttons == MessageButtons::YesNoCancel ? MessageAnswer::Yes : MessageAnswer::Ok;
    };
    usb.Device(usb::ScannerVendorId, 0x0700);
    StartAndPoll();
  }
  std::string Path(const char* name) { return (folder / name).string(); }
};

TEST_F(Report, AWholeRunSavedAsItStands) {
  view.saves.push_back({true, Path("report"), 1});
  const uint64_t before = clock.TotalSleptMs();
  tool.OnReport();
  const std::string saved = Read(Path("report.txt"));
  EXPECT_EQ(tool.LastReportPath(), Path("report.txt"));
  EXPECT_EQ(saved, tool.LastReport());
  EXPECT_EQ(saved.rfind(" Test Report - 03/03/2026\nPlatform: Debian GNU/Linux 12 (bookworm) - Build 6.1.0-18-amd64 "
                        "64-bit\nTessarigon Driver version: none\nZELK Driver version: ZELK v.4.5\n"
                        "SDK version: Qorvi v.4.1.0.0\nUSB Tree parsing: \n",
                        0),
            0u)
      << saved;
  for (const char* section : {"USB Scan Summary:\n 1 connected\n", "Scanner Connection Ok\n", "Testing live capture",
                              "Testing transfer", "Qorvi v.4.1.0.0\n", "Finger Detection Full"}) {
    EXPECT_NE(saved.find(section), std::string::npos) << section;
  }
  EXPECT_EQ(saved.substr(saved.size() - 14), "Test concluded");
  EXPECT_EQ(view.saveRequests.at(0).fileName, "VANTY_report.txt");
  EXPECT_EQ(view.messages.at(0).caption, "Report creation");
  // Afterwards: the bar hidden, the step text empty, both tests enabled and
  // the polling still stopped.
  EXPECT_FALSE(Control(kIdProgress).visible);
  EXPECT_EQ(Control(kIdStepText).text, "");
  EXPECT_TRUE(Control(kIdReportButton).enabled);
  EXPECT_TRUE(Control(kIdFingerprintButton).enabled);
  EXPECT_FALSE(view.timer.has_value());
  EXPECT_EQ(Control(kIdProgress).enabled, true);
  EXPECT_GT(clock.TotalSleptMs(), before);
}

TEST_F(Report, CancelAtTheStartRunsNothing) {
  view.answers.push_back(MessageAnswer::Cancel);
  tool.OnReport();
  EXPECT_TRUE(view.saveRequests.empty());
  EXPECT_TRUE(tool.LastReport().empty());
  EXPECT_TRUE(Control(kIdReportButton).enabled);
  EXPECT_TRUE(Control(kIdFingerprintButton).enabled);
}

TEST_F(Report, CancelInTheLedQuestionSavesNothing) {
  vanty.lightResultMask = 0xFFFF;  // red-green LEDs
  vanty.writeStatus[90] = 1;       // no LED panel
  view.answers = {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Cancel};
  view.saves.push_back({true, Path("never.txt"), 1});
  tool.OnReport();
  ASSERT_EQ(view.messages.size(), 3u);
  EXPECT_EQ(view.messages[1].text, "A test of Red and Green leds will be performed");
  EXPECT_EQ(view.messages[2].text, "Did led interface light up?");
  EXPECT_EQ(view.messages[2].buttons, MessageButtons::YesNoCancel);
  EXPECT_TRUE(tool.Cancelled());
  EXPECT_TRUE(view.saveRequests.empty());
  EXPECT_FALSE(fs::exists(Path("never.txt")));
  EXPECT_NE(tool.LastReport().find("User aborted report generation after LED test\n"), std::string::npos);
  EXPECT_EQ(tool.LastReport().find("Testing live capture"), std::string::npos);
  EXPECT_EQ(tool.LastReport().find("Test SDK"), std::string::npos);
  EXPECT_FALSE(vanty.channelOpen);
  EXPECT_EQ(std::count(sdk.calls.begin(), sdk.calls.end(), "Presence"), 0);
  // The window given back as a whole run gives it back.
  EXPECT_FALSE(Control(kIdProgress).visible);
  EXPECT_EQ(Control(kIdStepText).text, "");
  for (int id : {kIdReportButton, kIdReportText, kIdFingerprintButton, kIdFingerprintText})
    EXPECT_TRUE(Control(id).enabled) << id;
}

// A scanner the polling has not yet identified (a legacy scanner whose
// driver is too new) is still looked for after every way out of a test.
TEST_F(Tool, PollingThatHasNotIdentifiedTheScannerGoesOnAfterATest) {
  struct Case {
    const char* name;
    std::vector<MessageAnswer> answers;
    bool saved;
    bool fingerprint;
  };
  const Case cases[] = {
      {"Cancel at the start", {MessageAnswer::Cancel}, false, false},
      {"Cancel in the LED question", {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Cancel}, false, false},
      {"a whole run, saved", {}, true, false},
      {"a whole run, not saved", {}, false, false},
      {"the Fingerprint test", {}, false, true},
  };
  usb.Device(usb::ScannerVendorId, 0x0500);
  probes.versions = {{"vanty_legacy_64.dll", {3, 2, 0}}, {"qorviscan.dll", {4, 1, 0}}};
  vanty.lightResultMask = 0xFFFF;  // red-green LEDs
  vanty.writeStatus[90] = 1;       // no LED panel
  view.fallbackAnswer = [](const ShownMessage& m) {
    return m.buttons == MessageButtons::YesNoCancel ? MessageAnswer::Yes : MessageAnswer::Ok;
  };
  StartAndPoll();
  ASSERT_EQ(Control(kIdStatusText).text,
            "This device need driver version 3.1 to work. Please download from Tessarigon web page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Control(kIdReportButton).enabled);
    view.answers.assign(c.answers.begin(), c.answers.end());
    if (c.saved) view.saves.push_back({true, (folder / "report").string(), 1});
    if (c.fingerprint) {
      tool.OnFingerprint();
    } else {
      tool.OnReport();
    }
    ASSERT_TRUE(view.timer.has_value());
    EXPECT_EQ(*view.timer, 1000u);
    // The next tick looks for the scanner again.
    const size_t starts = view.timerStarts.size();
    Poll();
    EXPECT_EQ(view.timerStarts.size(), starts + 1);
  }
}

TEST_F(Report, LedAnswersAreReported) {
  struct Case {
    MessageAnswer answer;
    const char* line;
  };
  const Case cases[] = {{MessageAnswer::Yes, "User reported: LED OK\n"},
                        {MessageAnswer::No, "User reported: LED not working\n"}};
  vanty.lightResultMask = 0xFFFF;
  vanty.writeStatus[90] = 1;
  for (const Case& c : cases) {
    view.answers = {MessageAnswer::Ok, MessageAnswer::Ok, c.answer};
    view.saves.push_back({true, Path("led.txt"), 1});
    tool.OnReport();
    EXPECT_NE(Read(Path("led.txt")).find(c.line), std::string::npos) << c.line;
    EXPECT_FALSE(tool.Cancelled());
  }
}

TEST_F(Report, AFailedSaveNamesThePathAndAsksAgain) {
  const std::string missing = Path("no-such-folder/report.txt");
  view.saves = {{true, missing, 1}, {true, Path("second.txt"), 1}};
  tool.OnReport();
  ASSERT_EQ(view.saveRequests.size(), 2u);
  const ShownMessage& error = view.messages.back();
  EXPECT_EQ(error.caption, "Error");
  EXPECT_EQ(error.text.rfind(missing + "\n", 0), 0u) << error.text;
  EXPECT_EQ(Read(Path("second.txt")), tool.LastReport());

  // Given up: nothing saved, nothing claimed.
  view.saves = {{true, missing, 1}};
  tool.OnReport();
  EXPECT_TRUE(tool.LastReportPath().empty());
}

// The report replaces an earlier file whole, as a private file; a run killed
// before the replacement leaves the old file, and the next save removes the
// copy the killed one left.
TEST_F(Report, ReplacesTheOldFileWholeAndPrivate) {
  const std::string saved = Path("old.txt");
  std::ofstream(saved) << "old report";
  ASSERT_EQ(chmod(saved.c_str(), 0644), 0);
  view.saves.push_back({true, saved, 1});
  ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] { tool.OnReport(); }));
  EXPECT_EQ(Read(saved), "old report");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "the killed save's copy";

  tool.OnReport();
  EXPECT_EQ(Read(saved), tool.LastReport());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  struct stat st {};
  ASSERT_EQ(stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Report, PercentSignsAreSavedUnchanged) {
  sdk.sdkVersion = sdk.scannerVersion = "9.9 %s%n%d";
  view.saves.push_back({true, Path("percent.txt"), 1});
  tool.OnReport();
  EXPECT_NE(Read(Path("percent.txt")).find("SDK version: Qorvi v.9.9 %s%n%d\n"), std::string::npos);
}

TEST_F(Report, ProbeFailuresReadNone) {
  vanty.versionStatus = 1;
  probes.versions = {{"qorviscan.dll", {4, 1, 0}}};
  sdk.versionStatus = 1;
  sdk.dialogVersion = "x";
  probes.osStatus = kOsQueryMissing;
  usb.present = false;
  view.saves.push_back({true, Path("none.txt"), 1});
  tool.OnReport();
  const std::string saved = Read(Path("none.txt"));
  EXPECT_EQ(saved.rfind(" Test Report - 03/03/2026\nPlatform: unknown, error -1\n\nTessarigon Driver version: none\n"
                        "ZELK Driver version: none\nSDK version: Qorvi Scan v.4.1\nUSB Tree parsing: \nNo USB Found\n"
                        "Cannot load VantyDLL",
                        0),
            0u)
      << saved;
  EXPECT_NE(saved.find("Test concluded"), std::string::npos);
}

TEST_F(Report, TheScannerCountReachesTheConnectionTest) {
  // Two scanners on the tree and a channel that cannot be opened: the
  // connection test asks the driver whether one is in use.
  usb.Device(usb::ScannerVendorId, 0x0700);
  vanty.openStatus = 118;
  vanty.enumerateCount = 2;
  view.saves.push_back({true, Path("count.txt"), 1});
  vanty.calls.clear();
  tool.OnReport();
  EXPECT_EQ(std::count(vanty.calls.begin(), vanty.calls.end(), "EnumerateAll"), 1);
  EXPECT_NE(Read(Path("count.txt")).find("Scanner may be in use by another application"), std::string::npos);
  EXPECT_NE(Read(Path("count.txt")).find("Test concluded"), std::string::npos);

  usb.ports.clear();
  vanty.calls.clear();
  view.saves.push_back({true, Path("count.txt"), 1});
  tool.OnReport();
  EXPECT_EQ(std::count(vanty.calls.begin(), vanty.calls.end(), "EnumerateAll"), 0);
  EXPECT_EQ(CountScannerLines("+ a VID2F9A/PID0700\n- b VID2F9A/PID0500\n- c VID046D/PIDC52B\n"), 2);
}

TEST_F(Report, TheBarRunsToItsEnd) {
  view.saves.push_back({true, Path("bar.txt"), 1});
  tool.OnReport();
  EXPECT_EQ(view.last.progress, 100);
  EXPECT_NE(tool.LastReport().find("Test concluded"), std::string::npos);
}

TEST_F(Tool, FingerprintButtonShowsItsLog) {
  struct Case {
    std::string sdkCall;
    int status;
    bool save;
    const char* caption;
    MessageIcon icon;
  };
  const Case cases[] = {{"AcquireAutomatic", 3, false, "Fingerprint Image not saved", MessageIcon::Information},
                        {"", 0, true, "Fingerprint Image saved", MessageIcon::Information},
                        {"", 0, false, "Fingerprint Image not saved", MessageIcon::Information},
                        {"Init", 1, false, "Fingerprint Image not saved", MessageIcon::Warning}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    sdk.status.clear();
    if (!c.sdkCall.empty()) sdk.status[c.sdkCall] = c.status;
    if (c.save) view.saves.push_back({true, (folder / "f.tif").string(), 1});
    tool.OnFingerprint();
    const ShownMessage& m = view.messages.back();
    EXPECT_EQ(m.caption, c.caption);
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_EQ(m.text, tool.LastFingerprintLog());
    EXPECT_TRUE(view.last[kIdFingerprintButton].enabled);
    EXPECT_TRUE(view.last[kIdReportButton].enabled);
  }
  EXPECT_EQ(view.messages.front().text, "Fingerprint not presented within 20 seconds\n");
}

TEST_F(Tool, OkEndsTheDialogAndCancelsARun) {
  tool.Start();
  tool.OnOk();
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(tool.Cancelled());
  EXPECT_FALSE(view.timer.has_value());
}

}  // namespace
}  // namespace tg::diagnostic::testing
