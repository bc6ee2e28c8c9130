// The enrolment dialog's window left by an exception (memory that cannot be
// had while the dialog sets itself up, or in a button's handler): the
// exception reaches the caller, nothing stays marked as running the
// dialog's loop (the process's end would wait for a dialog that is gone),
// and the next dialog runs as usual. Clicked through the X server over a
// scripted scanner. On Xvfb; without a display the cases skip (fail
// under CI).
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "dialog_on_screen.hpp"
#include "fake_dialog_peers.hpp"
#include "tg/enrollment/dialog/dialog_window.hpp"

namespace tg::enrollment::dialog {
namespace {

using testing::Click;
using testing::DialogScript;
using testing::FakeDevice;
using testing::kCancel;
using testing::kStart;
using testing::Usable;

struct ThrowingCase {
  const char* name;
  bool selectorThrows;  // else the scanner's start of a capture (Start pressed)
};

void PrintTo(const ThrowingCase& c, std::ostream* out) { *out << c.name; }

const ThrowingCase kThrowingCases[] = {{"WhileSettingUp", true}, {"InTheStartHandler", false}};

struct DialogLeftByAnException : ::testing::TestWithParam<ThrowingCase> {
  FakeDevice device;
  AfisImageStore store;
  platform::FakeClock clock{100'000};
  std::unique_ptr<HandMapPictures> pictures = MakeHandMapPictures();

  void SetUp() override { TG_SKIP_WITHOUT_DISPLAY(); }

  // A dialog over the scripted scanner, run with a script of one step; its
  // result.
  int RunDialog(const std::string& awaited, std::function<bool()> step, bool selectorThrows, DialogScript& script) {
    const ScannerSelector select = [this, selectorThrows](int, int, AfisImageStore* s, DeviceButtonSink buttons,
                                                          int* roll) -> CAFISDevice* {
      if (selectorThrows) throw std::bad_alloc();
      device.SetStore(s);
      device.SetDeviceButtonSink(std::move(buttons));
      *roll = 0;
      return &device;
    };
    DlgARQ dialog(select, clock, *pictures);
    dialog.SetupDialog(kDeviceSdk, 1, kFlagsDefault, &store);
    dialog.SetPlacement(nullptr, 10, 10);
    script.Then(awaited, std::move(step));
    script.Then("the dialog closed");
    return testing::RunScripted(script, [&] { return RunDialogWindow(dialog, *pictures); });
  }
};

TEST_P(DialogLeftByAnException, LeavesNoLoopMarkedAndTheNextDialogRuns) {
  device.startThrows = !GetParam().selectorThrows;
  DialogScript thrown;
  EXPECT_THROW(RunDialog(
                   "Start offered", [] { return Click(kStart); }, GetParam().selectorThrows, thrown),
               std::bad_alloc);
  EXPECT_FALSE(thrown.GaveUp());
  EXPECT_FALSE(DialogLoopMarked()) << "the dialog's loop is still marked as running";
  EXPECT_EQ(Fl::first_window(), nullptr) << "the dialog's window is still shown";

  device.startThrows = false;
  bool markedWhileRunning = false;
  DialogScript next;
  const int result = RunDialog(
      "Start offered",
      [&] {
        if (!Usable(kStart)) return false;
        markedWhileRunning = DialogLoopMarked();
        return Click(kCancel);
      },
      false, next);
  EXPECT_EQ(result, kDialogCancelled);
  EXPECT_EQ(next.Awaited(), "the dialog closed");
  EXPECT_TRUE(markedWhileRunning);
  EXPECT_FALSE(DialogLoopMarked());
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogLeftByAnException, ::testing::ValuesIn(kThrowingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::enrollment::dialog
