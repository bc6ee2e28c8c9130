// The enrolment dialog on the road an application takes with each kind of
// device, on the simulated build (libqorvi.so and libqorviscan.so beside the
// simulated USB scanner and the stand-in slap scanner libraries, the
// simulated camera core): an operator on the dialog's event loop clicks
// Start, Acquire and Close through the X server as a mouse does, and the process
// that ran the dialog must then end cleanly, the scanner object it keeps
// open for the next dialog included; so must a process that another of its
// threads ends while the dialog shows live frames. On Xvfb; without a
// display the cases skip (fail under CI).
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QORVI_AFIS.h"
#include "camera_scene_fingers.hpp"
#include "dialog_on_screen.hpp"
#include "qorvi.h"
#include "sim_scanner_controls.hpp"
#include "sim_slap.h"
#include "sim_slap_scene.hpp"
#include "slap_scene_check.hpp"
#include "tg/enrollment/camera/warp_map.hpp"
#include "tg/sim/sim_camera_controls.h"
#include "tg/ui/png_file.hpp"
#include "tg/ui/testing/x_screen.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using namespace tg::enrollment::dialog::testing;

constexpr int kRightFour = 20;  // AfisPosition
// The AfisPositions of the right four's fingers, left to right in the slap.
constexpr int kRightFourFingers[4] = {1, 2, 3, 4};  // index, middle, ring, little
constexpr int kSlapsOnly = 0x4000;

// The child's device type; set, the process is the child of a DialogExit case.
constexpr const char* kChildType = "TG_DIALOG_ROAD_CHILD_TYPE";
constexpr const char* kChildSlapScanner = "TG_DIALOG_ROAD_CHILD_SLAP_SCANNER";
constexpr const char* kChildEndsSdk = "TG_DIALOG_ROAD_CHILD_ENDS_SDK";
constexpr const char* kChildExitsWhileLive = "TG_DIALOG_ROAD_CHILD_EXITS_WHILE_LIVE";
// Written by the child when its other thread is about to call exit.
constexpr const char* kExitMarker = "exit(0) while the dialog shows live frames";

// Set once a thread of the process has been started to end it.
std::atomic<bool> gExitStarted{false};

// Ends the process as a host may: exit(0) from a thread of its own while
// the dialog's thread goes on.
void ExitFromAnotherThread() {
  std::printf("%s\n", kExitMarker);
  std::fflush(stdout);
  gExitStarted = true;
  std::thread([] { std::exit(0); }).detach();
}

// The message box of the dialog (a warning) while it is shown.
Fl_Window* MessageBox() {
  Fl_Window* box = fl_message_icon()->window();
  return box && box->shown() ? box : nullptr;
}

// A click on the message box's button.
bool AnswerMessageBox(Fl_Window& box) {
  for (int i = 0; i < box.children(); ++i) {
    auto* button = dynamic_cast<Fl_Button*>(box.child(i));
    if (button && button->visible() && button->label())
      return tg::ui::testing::ClickAt(box, button->x() + button->w() / 2, button->y() + button->h() / 2);
  }
  return false;
}

// The operator: Start, a few looks of live preview, Acquire, and Close once
// the right four are stored. Without a scanner (nothing to start) Close at
// once. With exitWhileLive, once the preview shows a frame another thread
// ends the process, and the dialog is left running. It looks every quarter
// of a second: a message box shown is clicked (once), else the script takes
// its next step.
struct Operator {
  bool capture = true;
  bool exitWhileLive = false;
  std::string shots;  // the screen saved as <shots>_live.png and <shots>_captured.png when not empty
  int liveLooks = 0;
  bool boxAnswered = false;  // the message box shown now was clicked
  DialogScript script;

  static void Tick(void* self) {
    auto* op = static_cast<Operator*>(self);
    op->Look();
    Fl::repeat_timeout(0.25, &Operator::Tick, self);
  }
  void Look() {
    if (gExitStarted) return;
    // One click a box: a second would reach what lies under it once it is gone.
    if (Fl_Window* box = MessageBox()) {
      if (!boxAnswered) boxAnswered = AnswerMessageBox(*box);
      return;
    }
    boxAnswered = false;
    script.Look();
  }
  void Write() {
    if (!capture) {
      script.Then("Close offered", [] { return Click(kClose); });
      script.Then("the dialog closed by Close");
      return;
    }
    script.Then("Start offered", [] { return Click(kStart); });
    if (exitWhileLive) {
      script.Then("a live frame on the screen", [] {
        if (!Usable(kAcquire) || !ShowsLiveFrame()) return false;
        ExitFromAnotherThread();
        return true;
      });
      script.Then("the process ended by the other thread's exit(0)");
      return;
    }
    script.Then("live frames of the right four", [this] {
      if (!Usable(kAcquire) || ++liveLooks < 8) return false;
      Shoot("live");
      return Click(kAcquire);
    });
    script.Then("the right four stored", [this] {
      if (Usable(kAcquire) || State(kRightFour) != 2) return false;
      Shoot("captured");
      return Click(kClose);
    });
    script.Then("the dialog closed by Close");
  }
  void Shoot(const std::string& moment) const {
    if (!shots.empty()) tg::ui::SavePng(tg::ui::testing::ScreenOfWindow(*Dialog()), shots + "_" + moment + ".png");
  }
};

// An image of the store, top row first; empty when the slot holds none.
struct StoredImage {
  int state = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

StoredImage Stored(int position) {
  StoredImage image;
  QorviBuffer buffer{};
  if (Qorvi_Mem_NewBuffer(&buffer) != QORVI_OK) return image;
  int quality = 0;
  if (Qorvi_AFIS_GetFingerprintImage(position, &image.state, &quality, &buffer) == QORVI_OK && image.state != 0) {
    const uint8_t* first = Qorvi_Mem_GetImageRow(&buffer, 0);
    if (first) {
      image.width = buffer.width;
      image.height = buffer.height;
      image.pixels.assign(first, first + size_t(buffer.width) * size_t(buffer.height));
    }
  }
  Qorvi_Mem_DeleteBuffer(&buffer);
  return image;
}

// What the dialog stored of the right four: the slap and positions 1-4.
struct RightFourStored {
  StoredImage slap;
  std::vector<tg::enrollment::testing::StoredFinger> fingers;
};

RightFourStored StoredRightFour() {
  RightFourStored stored{Stored(kRightFour), {}};
  for (int position : kRightFourFingers) {
    StoredImage image = Stored(position);
    tg::enrollment::testing::StoredFinger finger;
    finger.pixels = std::move(image.pixels);
    finger.width = image.width;
    finger.height = image.height;
    stored.fingers.push_back(std::move(finger));
  }
  return stored;
}

// The right four taken on the slap scanner: each finger of the scene on
// its platen is stored in its own position, and that image holds that
// finger and no part of another.
void ExpectEachFingerAlone() {
  // Taken on the slap scanner, not on the camera the dialog falls back to.
  std::string calls(SimSlap_ReadLog(nullptr, 0) + 1, '\0');
  SimSlap_ReadLog(calls.data(), calls.size());
  ASSERT_NE(calls.find("Fp_GetImage(0,0,1600,1500)"), std::string::npos) << "the slap scanner's whole image";
  const RightFourStored stored = StoredRightFour();
  for (const auto& finger : stored.fingers) EXPECT_FALSE(finger.pixels.empty());
  tg::enrollment::testing::ExpectEachFingerAlone(stored.slap.pixels.data(), stored.slap.width, stored.slap.height,
                                                 stored.fingers, tg::sim::slap::SceneFingers_Read(), 0);
}

// Runs one dialog of deviceType for the right four with the operator; after
// one on the slap scanner, its fingers are looked at one by one.
void RunDialog(int deviceType, bool capture, bool exitWhileLive = false, bool slapScanner = false,
               const std::string& shots = "") {
  Operator op;
  op.capture = capture;
  op.exitWhileLive = exitWhileLive;
  op.shots = shots;
  op.Write();
  Fl::add_timeout(0.25, &Operator::Tick, &op);
  const int result = RunScripted(
      op.script, [deviceType] { return Qorvi_AFIS_EnrollmentDlg(deviceType, 1, nullptr, -1, -1, kSlapsOnly); }, 0);
  Fl::remove_timeout(&Operator::Tick, &op);
  ASSERT_FALSE(op.script.GaveUp());
  EXPECT_EQ(op.script.Awaited(), "the dialog closed by Close");
  EXPECT_EQ(result, 0);
  if (capture) {
    EXPECT_EQ(State(kRightFour), 2) << "the right four stored";
    if (slapScanner && !exitWhileLive) ExpectEachFingerAlone();
  }
}

const tg::sim::SimScannerControls& UsbScanner() {
  static const tg::sim::SimScannerControls controls =
      tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

// The simulated devices as new: the USB scanner with a finger on it, the
// camera present, the slap scanner attached or not.
void PrepareSimulatedDevices(bool slapScanner) {
  ASSERT_NE(UsbScanner().reset, nullptr) << "the simulated driver beside libqorvi.so: " << UsbScanner().path;
  ASSERT_NE(UsbScanner().path.find("/sim/lib/"), std::string::npos) << "libqorvi.so of the simulated build";
  ASSERT_EQ(UsbScanner().reset(), SIMSCANNER_OK);
  ASSERT_EQ(UsbScanner().setGeneratedImage(5, 0), SIMSCANNER_OK);
  ASSERT_EQ(UsbScanner().setFinger(1), SIMSCANNER_OK);
  SimCam_Reset();
  SimCam_SetPresent(1);
  SimCam_SetFrameLevel(-1);
  ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_SLAP), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetChannelCount(slapScanner ? 1 : 0), SIMSLAP_OK);
}

struct DialogRoad : DialogOnScreen {
  void PrepareDevices() override { PrepareSimulatedDevices(false); }
};

// Device type 1: the SDK's scanner, the simulated USB scanner, captures the
// right four in its capture thread through the SDK's supervised grab.
TEST_F(DialogRoad, TheSdkScannerTakesTheRightFour) { RunDialog(1, true); }

// The right four with the fingers close together, on the slap scanner and
// on the camera the dialog falls back to without it: each of positions 1-4
// holds its own finger and of no other's print more than a rim, and every
// finger 1 mm or more from its neighbours is stored. The screen is saved in
// the build folder while live and once the slap is taken.
struct CloseFingers {
  const char* name;
  bool slapScanner;
  double gapMm;
};

void PrintTo(const CloseFingers& c, std::ostream* out) { *out << c.name; }

struct DialogCloseFingers : DialogOnScreen, ::testing::WithParamInterface<CloseFingers> {
  void PrepareDevices() override {
    PrepareSimulatedDevices(GetParam().slapScanner);
    ASSERT_EQ(SimSlap_SetFingerGap(GetParam().gapMm), SIMSLAP_OK);
    ASSERT_EQ(SimCam_SetFingerGap(GetParam().gapMm), SIMCAM_OK);
  }
};

TEST_P(DialogCloseFingers, NoPositionHoldsTwoFingers) {
  const CloseFingers& c = GetParam();
  RunDialog(2, true, false, false, std::string(TG_BINARY_DIR) + "/enrollment_dialog_close_" + c.name);
  // Taken on the scanner asked for: the camera takes its slap in its full frame.
  EXPECT_EQ(SimCam_OutputMode() == 65, !c.slapScanner);
  const RightFourStored stored = StoredRightFour();
  const tg::sim::FingerMap scene =
      c.slapScanner
          ? tg::sim::slap::SceneFingers_Read()
          : tg::enrollment::camera::testing::StoredSceneFingers(tg::enrollment::camera::WarpMap_Build(
                tg::enrollment::camera::CameraOptics{}, tg::enrollment::camera::kCameraModes[0].width,
                tg::enrollment::camera::kCameraModes[0].height, tg::enrollment::camera::CameraOptics{}.firstRow));
  tg::enrollment::testing::ExpectEachFingerAlone(stored.slap.pixels.data(), stored.slap.width, stored.slap.height,
                                                 stored.fingers, scene);
}

INSTANTIATE_TEST_SUITE_P(
    EachScanner, DialogCloseFingers,
    ::testing::Values(CloseFingers{"SlapScanner3mm", true, 3.0}, CloseFingers{"SlapScanner1mm", true, 1.0},
                      CloseFingers{"SlapScannerHalfMm", true, 0.5}, CloseFingers{"SlapScannerTouching", true, 0.0},
                      CloseFingers{"Camera3mm", false, 3.0}, CloseFingers{"Camera1mm", false, 1.0},
                      CloseFingers{"CameraHalfMm", false, 0.5}, CloseFingers{"CameraTouching", false, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// One dialog in a process of its own, which then ends as an application
// does: the SDK ended or not, main returns and the process's objects are
// torn down with the scanner object still open. Or the process ends while
// the dialog shows live frames: another thread calls exit(0), and the
// capture's threads, the dialog's thread and the process's teardown meet.
struct ExitCase {
  const char* name;
  int deviceType;
  bool slapScanner;  // type 2: the SDK's slap scanner rather than the camera
  bool capture;
  bool endsSdk;
  bool exitWhileLive = false;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

const ExitCase kExitCases[] = {
    {"NoScanner", 0, false, false, true},
    {"SdkScanner", 1, false, true, true},
    {"SdkScannerSdkLeftOpen", 1, false, true, false},
    {"Camera", 2, false, true, true},
    {"CameraSdkLeftOpen", 2, false, true, false},
    {"SlapScanner", 2, true, true, true},
    {"OtherMaker", 3, false, false, true},
    {"SdkScannerExitWhileLive", 1, false, true, false, true},
    {"CameraExitWhileLive", 2, false, true, false, true},
};

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct DialogExit : ::testing::TestWithParam<ExitCase> {};

TEST_P(DialogExit, TheProcessEndsCleanly) {
  TG_SKIP_WITHOUT_DISPLAY();
  const ExitCase& c = GetParam();
  const fs::path folder = fs::temp_directory_path() / ("tg_dialog_exit_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path out = folder / (std::string(c.name) + ".out"), err = folder / (std::string(c.name) + ".err");

  // The child's bounds pass before this test's own.
  const std::string limit = tg::ui::testing::ChildTimeLimit();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind(std::string(tg::ui::testing::kTimeLimitVariable) + "=", 0) != 0) env.emplace_back(*e);
  }
  if (!limit.empty()) env.push_back(limit);
  env.push_back(std::string(kChildType) + "=" + std::to_string(c.deviceType));
  env.push_back(std::string(kChildSlapScanner) + "=" + (c.slapScanner ? "1" : "0"));
  env.push_back(std::string(kChildEndsSdk) + "=" + (c.endsSdk ? "1" : "0"));
  env.push_back(std::string(kChildExitsWhileLive) + "=" + (c.exitWhileLive ? "1" : "0"));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=DialogExitChild.*";
  char* argv[] = {self.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  pid_t ended = 0;
  const tg::ui::testing::StepBound end("the end of the child process of " + std::string(c.name));
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && !end.Passed()) usleep(100'000);
  const bool hung = ended == 0;
  if (hung) {
    kill(child, SIGKILL);
    ended = waitpid(child, &status, 0);
  }
  const std::string output = Read(out), errors = Read(err);
  fs::remove_all(folder);
  ASSERT_EQ(ended, child);
  if (hung) FAIL() << end.NeverCame() << "\n" << output << errors;

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output << errors;
  const std::string endLine = c.exitWhileLive ? kExitMarker : "[  PASSED  ] 1 test";
  EXPECT_NE(output.find(endLine), std::string::npos) << output << errors;
  for (const char* report : {"Sanitizer", "runtime error"}) EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(EachDevice, DialogExit, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

bool EnvironmentSays(const char* name) {
  const char* value = std::getenv(name);
  return value && std::string(value) == "1";
}

// The child of a DialogExit case: its one dialog. The process ends when
// main returns, or by the other thread's exit.
TEST(DialogExitChild, OneDialog) {
  const char* type = std::getenv(kChildType);
  if (!type) GTEST_SKIP() << "the child process of DialogExit";
  const int deviceType = std::atoi(type);
  PrepareSimulatedDevices(EnvironmentSays(kChildSlapScanner));
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  Qorvi_AFIS_ResetImageBuffers();
  const bool slapScanner = deviceType == 2 && EnvironmentSays(kChildSlapScanner);
  RunDialog(deviceType, deviceType == 1 || deviceType == 2, EnvironmentSays(kChildExitsWhileLive), slapScanner);
  // The exiting thread ends the process; this one must not end it as well.
  while (gExitStarted) pause();
  if (EnvironmentSays(kChildEndsSdk)) Qorvi_End();
}

}  // namespace
