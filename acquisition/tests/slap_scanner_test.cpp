// Scanner 442 on the simulated build's live-scan libraries (sim/lib), which
// stand in for the maker's: their binding from a folder, windows, frames,
// rolls, lamps and user memory, whole grabs on the engine's fake clock, and
// the deliverable in sim/lib as an application calls it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "callback_script.hpp"
#include "grab_rig.hpp"
#include "sim_slap.h"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/acquisition/scanner_list.hpp"
#include "tg/acquisition/slap_device.hpp"

namespace tg::acquisition::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSimFolder = std::string(SIM_LIB_DIR) + "/";
const std::string kIncompleteFolder = std::string(SIM_SLAP_INCOMPLETE_DIR) + "/";

std::vector<std::string> SimLog() {
  std::string text(SimSlap_ReadLog(nullptr, 0) + 1, '\0');
  SimSlap_ReadLog(text.data(), text.size());
  std::vector<std::string> lines;
  std::istringstream in(text.c_str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Count(const std::vector<std::string>& log, const std::string& line) {
  return int(std::count(log.begin(), log.end(), line));
}

// Calls of one function, in order.
std::vector<std::string> CallsOf(const std::string& name) {
  std::vector<std::string> calls;
  for (const std::string& line : SimLog())
    if (line.rfind(name + "(", 0) == 0) calls.push_back(line);
  return calls;
}

std::vector<uint8_t> Lamps() {
  std::vector<uint8_t> lamps(3);
  SimSlap_GetLamps(lamps.data());
  return lamps;
}

struct SlapOnSim : ::testing::Test {
  std::vector<uint8_t> image = std::vector<uint8_t>(kContextImageCapacity);
  analysis::FingerWorkContext context{};
  std::unique_ptr<LiveScanSlap> slap = std::make_unique<LiveScanSlap>(kSimFolder);

  void SetUp() override {
    ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
    context.image = image.data();
  }
  void TearDown() override {
    slap.reset();
    EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
  }
  int Capture(int& presence) { return slap->CaptureFrame(context, presence); }
  int Capture() {
    int presence = 0;
    return Capture(presence);
  }
  uint8_t At(int x, int y) const { return image[size_t(y) * context.width + size_t(x)]; }
};

TEST_F(SlapOnSim, TheThreeLibrariesLoadFromTheFolderAndUnload) {
  ASSERT_EQ(slap->LoadLibraries(), 0);
  EXPECT_TRUE(slap->LibrariesLoaded());
  EXPECT_EQ(SimSlap_LoadedLibraries(), 3);
  EXPECT_EQ(slap->LoadLibraries(), 0);  // nothing more
  EXPECT_EQ(SimSlap_LoadedLibraries(), 3);
  slap->UnloadLibraries();
  EXPECT_FALSE(slap->LibrariesLoaded());
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
  EXPECT_EQ(CallsOf("LIVESCAN_Close").size(), 1u);
}

TEST_F(SlapOnSim, AMosaicLibraryWithoutFingerQualityIsNotBound) {
  LiveScanSlap incomplete(kIncompleteFolder);
  EXPECT_EQ(incomplete.LoadLibraries(), -1);
  EXPECT_FALSE(incomplete.LibrariesLoaded());
  // The live-capture library stays; the device library was never reached.
  EXPECT_EQ(SimSlap_LoadedLibraries(), 1);
  EXPECT_TRUE(SimLog().empty()) << "a name resolved is never called";
  incomplete.UnloadLibraries();
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
}

// Without the device library the two live-scan libraries go too.
TEST_F(SlapOnSim, WithoutTheDeviceLibraryNoneStays) {
  const fs::path folder = fs::path(TG_BINARY_DIR) / "acquisition" / "slap_test" / "without_device";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"libGALS0410_4F.so", "libGAMC0410_4F.so"}) fs::copy_file(kSimFolder + name, folder / name);
  LiveScanSlap partial(folder.string() + "/");
  EXPECT_EQ(partial.LoadLibraries(), -1);
  EXPECT_FALSE(partial.LibrariesLoaded());
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
}

// Libraries are taken from the folder given, never from the working folder.
TEST_F(SlapOnSim, OnlyAnAbsoluteFolderIsSearched) {
  const fs::path previous = fs::current_path();
  fs::current_path(SIM_LIB_DIR);
  for (const char* folder : {"", "./", "sim/lib/"}) {
    LiveScanSlap relative(folder);
    EXPECT_EQ(relative.LoadLibraries(), -1) << folder;
  }
  fs::current_path(previous);
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
}

// The first Fp_Init opens a session, the second attaches the device under
// its fixed handle; the stop switches the lamps off and closes it.
TEST_F(SlapOnSim, TheDeviceOpensUnderItsFixedHandleWithTheLampsOfTheGrab) {
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->Start(4, false, 0), 0);
  const std::vector<std::string> inits = CallsOf("Fp_Init");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0], "Fp_Init(0,0,0,0)");
  EXPECT_EQ(inits[1], "Fp_Init(0,0," + std::to_string(FP_DEVICE_HANDLE) + ",0)");
  EXPECT_EQ(SimSlap_DeviceAttached(), 1);
  EXPECT_EQ(Lamps(), (std::vector<uint8_t>{0, 0, 4}));
  ASSERT_EQ(slap->Stop(), 0);
  EXPECT_EQ(Lamps(), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(SimSlap_DeviceAttached(), 0);
  EXPECT_EQ(CallsOf("Fp_Uninit"), std::vector<std::string>{"Fp_Uninit(" + std::to_string(FP_DEVICE_HANDLE) + ")"});
}

// Row y of the test pattern is grey level (y / 2) % 256 on the platen; the
// context keeps the bottom row first.
TEST_F(SlapOnSim, PreviewFramesThenTheFullFrameTurnedBottomUp) {
  ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_ROWS), SIMSLAP_OK);
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->Start(0, false, 0), 0);
  ASSERT_EQ(slap->SetPreviewWindow(), 0);
  EXPECT_EQ(SimSlap_GetIllumination(), 255);
  ASSERT_EQ(Capture(), 0);
  EXPECT_EQ(context.width, 800);
  EXPECT_EQ(context.height, 750);
  EXPECT_EQ(At(0, 0), 749 % 256);  // the platen's bottom row (749, half size)
  EXPECT_EQ(At(0, 749), 0);        // its top row
  ASSERT_EQ(slap->SetFullWindow(), 0);
  ASSERT_EQ(Capture(), 0);
  EXPECT_EQ(context.width, 1600);
  EXPECT_EQ(context.height, 1500);
  EXPECT_EQ(At(0, 0), (1499 / 2) % 256);
  EXPECT_EQ(At(1599, 2), (1497 / 2) % 256);
  EXPECT_EQ(At(0, 1499), 0);
  EXPECT_EQ(CallsOf("Fp_AccessImageSize"),
            (std::vector<std::string>{"Fp_AccessImageSize(0,0,800,750,2,0)", "Fp_AccessImageSize(0,0,1600,1500,1,0)"}));
  // The illumination is raised to full once, when it was found below 250.
  EXPECT_EQ(CallsOf("Fp_SetImgAttrib"), std::vector<std::string>{"Fp_SetImgAttrib(255)"});
  EXPECT_EQ(CallsOf("Fp_GetImage"),
            (std::vector<std::string>{"Fp_GetImage(0,0,800,750)", "Fp_GetImage(0,0,1600,1500)"}));
}

TEST_F(SlapOnSim, FourFingersArePresentOnAnEmptyPlatenNothingIs) {
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->Start(0, false, 0), 0);
  ASSERT_EQ(slap->SetPreviewWindow(), 0);
  int presence = -1;
  ASSERT_EQ(Capture(presence), 0);
  EXPECT_EQ(presence, 0);
  ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_SLAP), SIMSLAP_OK);
  ASSERT_EQ(Capture(presence), 0);
  EXPECT_GT(presence, 100);
}

TEST_F(SlapOnSim, TheRollWindowByWindowKind) {
  const std::pair<int, int> cases[] = {{0, 0}, {2, 960}, {7, 480}, {1, 480}};
  ASSERT_EQ(slap->LoadLibraries(), 0);
  for (const auto& [kind, x] : cases) {
    SimSlap_ClearLog();
    ASSERT_EQ(slap->Start(0, true, kind), 0) << kind;
    ASSERT_EQ(slap->Stop(), 0);
    EXPECT_EQ(CallsOf("LIVESCAN_SetCaptWindow"),
              (std::vector<std::string>{"LIVESCAN_SetCaptWindow(0," + std::to_string(x) + ",860,640,640)",
                                        "LIVESCAN_SetCaptWindow(0,0,0,1600,1500)"}))
        << "kind " << kind;
  }
}

// Two empty frames, the finger (the mosaic starts from it), then three
// mosaic frames of which the last finishes the roll; from the mosaic's
// start on the caller sees the composite.
TEST_F(SlapOnSim, TheRollEndsWhenTheMosaicIsComplete) {
  ASSERT_EQ(SimSlap_SetRoll(2, 3), SIMSLAP_OK);
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->Start(1, true, 2), 0);
  EXPECT_EQ(SimSlap_DeviceAttached(), 0) << "a roll does not keep the device open";
  EXPECT_EQ(Lamps(), (std::vector<uint8_t>{1, 0, 0}));
  std::vector<int> presences;
  std::vector<bool> complete;
  for (int frame = 0; frame < 6; ++frame) {
    int presence = -1;
    ASSERT_EQ(Capture(presence), 0) << frame;
    EXPECT_EQ(context.width, 640);
    EXPECT_EQ(context.height, 640);
    presences.push_back(presence);
    complete.push_back(slap->RollComplete());
  }
  EXPECT_EQ(complete, (std::vector<bool>{false, false, false, false, false, true}));
  EXPECT_EQ(presences[0], 0);
  EXPECT_EQ(presences[2], 0);  // the frame that starts the mosaic
  EXPECT_GT(presences[3], 20);
  const std::vector<std::string> log = SimLog();
  EXPECT_EQ(Count(log, "MOSAIC_IsFinger(640,640)"), 3);
  EXPECT_EQ(Count(log, "MOSAIC_SetRollMode(1)"), 1);
  EXPECT_EQ(Count(log, "MOSAIC_Start(640,640)"), 1);
  EXPECT_EQ(Count(log, "MOSAIC_DoMosaic(640,640)"), 3);
  EXPECT_EQ(Count(log, "MOSAIC_Stop()"), 1);
  // The composite is at least as dark as any frame: darker than the finger
  // of the first mosaic frame alone.
  int dark = 0;
  for (size_t i = 0; i < size_t(640) * 640; ++i) dark += image[i] < 160;
  EXPECT_GT(dark, 640 * 640 / 10);
  SimSlap_ClearLog();
  ASSERT_EQ(slap->Stop(), 0);
  EXPECT_FALSE(slap->RollComplete());
  EXPECT_EQ(Lamps(), (std::vector<uint8_t>{0, 0, 0}));
  const std::vector<std::string> stop = SimLog();
  EXPECT_EQ(Count(stop, "LIVESCAN_SetCaptWindow(0,0,0,1600,1500)"), 1);
  EXPECT_EQ(Count(stop, "MOSAIC_Close()"), 1);
  EXPECT_EQ(Count(stop, "LIVESCAN_Close()"), 1);
}

TEST_F(SlapOnSim, TheUserMemoryThroughALoadOfItsOwn) {
  const uint8_t serial[16] = {'S', 'N', '-', '4', '4', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF};
  ASSERT_EQ(SimSlap_SetUserMemory(serial, 16), SIMSLAP_OK);
  uint8_t memory[16] = {};
  ASSERT_EQ(slap->ReadUserMemory(memory), 0);
  EXPECT_EQ(std::vector<uint8_t>(memory, memory + 16), std::vector<uint8_t>(serial, serial + 16));
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
  EXPECT_EQ(SimSlap_DeviceAttached(), 0);
  EXPECT_TRUE(CallsOf("Fp_AccessLamp").empty()) << "the lamps are left as they are";
  // Loaded libraries stay loaded.
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->ReadUserMemory(memory), 0);
  EXPECT_EQ(SimSlap_LoadedLibraries(), 3);
}

// Each outside call that fails, and what it fails.
TEST_F(SlapOnSim, FailingCalls) {
  struct Case {
    const char* call;
    std::function<int(SlapOnSim&)> run;
    int result;
    int librariesAfter;
  };
  const auto roll = [](SlapOnSim& t) { return t.slap->Start(0, true, 0); };
  const auto preview = [](SlapOnSim& t) {
    if (t.slap->Start(0, false, 0) != 0) return 99;
    return t.slap->SetPreviewWindow();
  };
  const auto previewFrame = [](SlapOnSim& t) {
    if (t.slap->Start(0, false, 0) != 0 || t.slap->SetPreviewWindow() != 0) return 99;
    return t.Capture();
  };
  const auto rollFrame = [](SlapOnSim& t) {
    if (t.slap->Start(0, true, 0) != 0) return 99;
    return t.Capture();
  };
  const auto memory = [](SlapOnSim& t) {
    uint8_t bytes[16];
    return t.slap->ReadUserMemory(bytes);
  };
  const Case cases[] = {
      {"Fp_Init", preview, 99, 3},
      {"Fp_AccessImageSize", preview, -1, 2},  // the device library is unloaded
      {"Fp_GetImgAttrib", preview, -2, 2},
      {"Fp_SetImgAttrib", preview, -2, 2},
      {"Fp_GetImage", previewFrame, -1, 3},
      {"LIVESCAN_Init", roll, -1, 3},
      {"LIVESCAN_GetChannelCount", roll, -1, 3},
      {"LIVESCAN_SetCaptWindow", roll, -1, 3},
      {"MOSAIC_Init", roll, -1, 3},
      {"LIVESCAN_BeginCapture", rollFrame, -1, 3},
      {"LIVESCAN_GetFPRawData", rollFrame, -1, 3},
      {"LIVESCAN_EndCapture", rollFrame, -1, 3},
      {"Fp_ReadUserData", memory, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
    slap = std::make_unique<LiveScanSlap>(kSimFolder);
    ASSERT_EQ(slap->LoadLibraries(), 0);
    ASSERT_EQ(SimSlap_FailCall(c.call, 0), SIMSLAP_OK);
    EXPECT_EQ(c.run(*this), c.result);
    EXPECT_EQ(SimSlap_LoadedLibraries(), c.librariesAfter);
    slap->Stop();
  }
}

TEST_F(SlapOnSim, AFailedWindowLeavesNoFramesUntilTheLibrariesLoadAgain) {
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->Start(0, false, 0), 0);
  ASSERT_EQ(SimSlap_FailCall("Fp_AccessImageSize", 0), SIMSLAP_OK);
  EXPECT_EQ(slap->SetPreviewWindow(), -1);
  EXPECT_EQ(Capture(), -1);
  EXPECT_EQ(slap->SetFullWindow(), -1);
  EXPECT_EQ(slap->LoadLibraries(), 0) << "the live-scan libraries are still loaded";
  EXPECT_EQ(Capture(), -1);
  slap->UnloadLibraries();
  ASSERT_EQ(SimSlap_FailCall("Fp_AccessImageSize", -1), SIMSLAP_OK);
  ASSERT_EQ(slap->LoadLibraries(), 0);
  ASSERT_EQ(slap->Start(0, false, 0), 0);
  EXPECT_EQ(slap->SetPreviewWindow(), 0);
  EXPECT_EQ(Capture(), 0);
}

// ---- grabs ----

// Every frame takes one period of the dialog's timer on the grab's clock.
platform::FakeClock* gClock = nullptr;
int PacedCallback(int presence, int quality, uint8_t* image, uint16_t width, uint16_t height) {
  gClock->Advance(kFrameTimerMs);
  return Callback_Scripted(presence, quality, image, width, height);
}

struct SlapGrab : ::testing::Test {
  GrabRig rig;
  LiveScanSlap slap{kSimFolder};
  CallbackScript& script = Callback_Reset();

  void SetUp() override {
    ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
    gClock = &rig.clock;
    rig.lib->slap = &slap;
    rig.lib->channel.activeScannerId = kSlapScannerId;
  }
  void TearDown() override { gClock = nullptr; }
  int Grab(int mode = QORVISCAN_MODE_AUTOMATIC) {
    return Grab_WithCallback(*rig.lib, rig.Request(mode, 20, 0.3f, 10.0f), PacedCallback);
  }
};

// Preview frames until the presence and quality pass and stay for the
// stability time, then the full frame; the channel's close unloads the
// libraries.
TEST_F(SlapGrab, AnAutomaticSlapGrab) {
  ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_SLAP), SIMSLAP_OK);
  ASSERT_EQ(EnlightIndicationLed(*rig.lib, kMaskRightFour), QORVISCAN_OK);
  ASSERT_EQ(Grab(), QORVISCAN_OK);
  ASSERT_GE(script.calls.size(), 3u);
  EXPECT_EQ(script.calls.front().width, 800);
  EXPECT_EQ(script.calls.front().height, 750);
  EXPECT_GE(script.calls.front().presence, 20);
  EXPECT_EQ(script.calls.back().width, 1600) << "the final image";
  EXPECT_EQ(rig.context->width, 1600);
  EXPECT_EQ(rig.context->height, 1500);
  EXPECT_EQ(rig.context->resolution, 500);
  EXPECT_EQ(rig.context->imageValid, 1u);
  EXPECT_FLOAT_EQ(rig.quality, float(rig.context->meanEnergy) / 255.0f * 0.66f);
  EXPECT_FALSE(rig.lib->channel.channelOpen);
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
  const std::vector<std::string> lamps = CallsOf("Fp_AccessLamp");
  ASSERT_EQ(lamps.size(), 2u);
  EXPECT_EQ(lamps[0], "Fp_AccessLamp(0,0,4,0)");
  EXPECT_EQ(lamps[1], "Fp_AccessLamp(0,0,0,0)");
  EXPECT_TRUE(rig.driver.calls.empty());
}

// The roll captures as soon as the mosaic is complete, and hands over the
// composite, analysed.
TEST_F(SlapGrab, ARolledGrabFromTheRightWindow) {
  ASSERT_EQ(SimSlap_SetRoll(1, 3), SIMSLAP_OK);
  rig.lib->settings.rollMode = true;
  rig.lib->settings.rollWindowKind = 2;
  ASSERT_EQ(Grab(), QORVISCAN_OK);
  // Empty frame, finger (the mosaic starts), three mosaic frames, final.
  ASSERT_EQ(script.calls.size(), 6u);
  EXPECT_EQ(script.calls.back().width, 640);
  EXPECT_EQ(rig.context->width, 640);
  EXPECT_EQ(rig.context->height, 640);
  EXPECT_EQ(rig.context->resolution, 500);
  EXPECT_GT(rig.context->meanEnergy, 0) << "the final image is analysed";
  EXPECT_GE(rig.quality, 0.0f);
  EXPECT_EQ(CallsOf("LIVESCAN_SetCaptWindow").front(), "LIVESCAN_SetCaptWindow(0,960,860,640,640)");
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
}

TEST_F(SlapGrab, LibrariesThatCannotBeLoadedGiveTheBindingStatus) {
  LiveScanSlap missing(std::string(TG_BINARY_DIR) + "/");
  rig.lib->slap = &missing;
  EXPECT_EQ(Grab(), QORVISCAN_CHANNEL_FAILED);
  LiveScanSlap incomplete(kIncompleteFolder);
  rig.lib->slap = &incomplete;
  EXPECT_EQ(Grab(), QORVISCAN_CHANNEL_FAILED);
  EXPECT_TRUE(script.calls.empty());
  EXPECT_FALSE(rig.lib->channel.channelOpen);
}

TEST_F(SlapGrab, TheFixedDeviceRecord) {
  QorviscanDeviceInfo info;
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(GetActiveDeviceInfo(*rig.lib, &info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 442);
  EXPECT_EQ(info.width, 1600);
  EXPECT_EQ(info.height, 1500);
  EXPECT_EQ(info.resolution, 500);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.serial), 16), std::string("SIM-SLAP-0442\0\0\0", 16));
  EXPECT_EQ(std::string(info.model, 16), std::string("Tessarigon 442\0\0", 16));
  EXPECT_EQ(info.status, 0x5A5A) << "fields the record does not fix keep the caller's bytes";
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0);
  ASSERT_EQ(SimSlap_FailCall("Fp_ReadUserData", 0), SIMSLAP_OK);
  EXPECT_EQ(GetActiveDeviceInfo(*rig.lib, &info), QORVISCAN_CHANNEL_FAILED);
}

// ---- the deliverable ----

// libqorviscan.so of the simulated build loads the stand-ins from its own
// folder: an application selects scanner 442, reads its record and grabs.
int CaptureAtOnce(int, int, uint8_t*, uint16_t, uint16_t) { return QORVISCAN_CALLBACK_CAPTURE; }

TEST(SlapDeliverable, SelectsReadsAndGrabsOnTheSimulatedScanner) {
  ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_SLAP), SIMSLAP_OK);
  void* library = dlopen((kSimFolder + "libqorviscan.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto setActive = reinterpret_cast<int (*)(int)>(dlsym(library, "QORVISCAN_SetActiveScanner"));
  const auto deviceInfo =
      reinterpret_cast<int (*)(QorviscanDeviceInfo*)>(dlsym(library, "QORVISCAN_GetActiveDeviceInfo"));
  using Grab =
      int (*)(QorviscanWorkContext*, int, uint16_t, const QorviscanAnalysisParams*, float*, float, float, GrabCallback);
  const auto grab = reinterpret_cast<Grab>(dlsym(library, "QORVISCAN_GrabFingerprintCallBack"));
  const auto unload = reinterpret_cast<int (*)()>(dlsym(library, "QORVISCAN_UnloadScanDLL"));
  ASSERT_TRUE(setActive && deviceInfo && grab && unload);

  ASSERT_EQ(setActive(kSlapScannerId), QORVISCAN_OK);
  QorviscanDeviceInfo info{};
  ASSERT_EQ(deviceInfo(&info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 442);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.serial), 13), "SIM-SLAP-0442");

  std::vector<uint8_t> image(QORVISCAN_MAX_IMAGE_BYTES);
  auto context = std::make_unique<analysis::FingerWorkContext>();
  ASSERT_EQ(analysis::WorkContext_Allocate(*context, image.data()), 1);
  analysis::AnalysisParams params{};
  analysis::Params_LoadDefaults(params);
  float quality = -1.0f;
  EXPECT_EQ(grab(reinterpret_cast<QorviscanWorkContext*>(context.get()), QORVISCAN_MODE_SUPERVISED, 20,
                 reinterpret_cast<const QorviscanAnalysisParams*>(&params), &quality, 0.5f, 30.0f, CaptureAtOnce),
            QORVISCAN_OK);
  EXPECT_EQ(context->width, 1600);
  EXPECT_EQ(context->height, 1500);
  EXPECT_EQ(context->imageValid, 1u);
  EXPECT_GT(quality, 0.0f);
  EXPECT_EQ(SimSlap_LoadedLibraries(), 0) << "unloaded with the channel";
  EXPECT_EQ(unload(), QORVISCAN_OK);
  analysis::WorkContext_Free(*context);
  // The library stays loaded, as in an application: FLTK, which it links,
  // makes a display device when it loads and frees it only with the process.
}

}  // namespace
}  // namespace tg::acquisition::testing
