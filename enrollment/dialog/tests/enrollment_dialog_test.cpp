// The enrolment dialog's behaviour, driven as the toolkit drives it: button
// presses, timer ticks and scanner actions, against a scripted scanner, a
// host that answers its questions and a fake clock.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "fake_dialog_peers.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/ui_texts.hpp"

namespace tg::enrollment::dialog {
namespace {

using testing::FakeDevice;
using testing::FakeHost;

// A point of the hand map that picks position p (away from the fingers for
// the slaps and palms).
Point ClickPoint(int p) {
  const Point a = HandMapAnchors()[size_t(p)];
  if (p < kLeftPalm) return {a.x + 20, a.y + 38};
  if (p < kLeftFour) return {a.x + 70, a.y + 75};
  return {a.x + 95, a.y + 154};
}

struct Dialog : ::testing::Test {
  FakeDevice device;
  FakeHost host;
  AfisImageStore store;
  platform::FakeClock clock{100'000};
  std::unique_ptr<HandMapPictures> pictures = MakeHandMapPictures();
  std::vector<int> selectedTypes;
  bool noScanner = false;
  std::unique_ptr<DlgARQ> dlg;

  void Open(int deviceType, int flags, int editFlag = 1) {
    ScannerSelector select = [this](int type, int f, AfisImageStore* s, DeviceButtonSink buttons,
                                    int* roll) -> CAFISDevice* {
      selectedTypes.push_back(type);
      if (noScanner && type != kDeviceNone) return nullptr;
      device.SetStore(s);
      device.SetDeviceButtonSink(std::move(buttons));
      *roll = device.IsRollCapable() && (f & kFlagRolled) ? 1 : 0;
      device.storesRolled = *roll != 0;
      return &device;
    };
    dlg = std::make_unique<DlgARQ>(select, clock, *pictures);
    dlg->SetupDialog(deviceType, editFlag, flags, &store);
    dlg->SetPlacement(nullptr, -1, -1);
    dlg->OnInitDialog(host);
  }
  // Timer ticks until the running capture ends (a bounded number).
  void TickUntilIdle() {
    for (int i = 0; i < 50 && dlg->Running(); ++i) {
      ASSERT_TRUE(host.timerOn) << "a running capture is polled on the timer";
      dlg->OnTimer();
    }
    ASSERT_FALSE(dlg->Running());
  }
  int OtherState(int k) {
    int state = -1;
    store.StoreInfoOther(k, &state, nullptr, nullptr);
    return state;
  }
  int PlainState(int k) {
    int state = -1;
    store.StoreInfoPlain(k, &state, nullptr, nullptr);
    return state;
  }
  void PutOther(int k, int state) {
    std::vector<uint8_t> px(100 * 100, 90);
    store.StorePutOther(k, px.data(), 100, 100, 50, 60);
    if (state == kSlotCaptured) store.StoreMarkOtherCaptured(k, 50);
  }
  void PutPlain(int k, int state) {
    std::vector<uint8_t> px(100 * 100, 90);
    store.StorePutPlain(k, px.data(), 100, 100, 50, 60);
    if (state == kSlotCaptured) store.StoreMarkPlainCaptured(k, 50);
  }
  bool On(int id) { return dlg->Control(id).enabled; }
  void Pick(int p) {
    const Point c = ClickPoint(p);
    dlg->OnMouseMove(c.x, c.y);
    ASSERT_EQ(dlg->HoveredPosition(), p);
    dlg->OnLButtonDown(c.x, c.y);
    ASSERT_EQ(dlg->CurrentPosition(), p);
  }
};

TEST(CaptureSequence, RingsFollowTheFlags) {
  struct Case {
    int flags;
    int first;
    std::vector<int> ring;  // from first, every position once
  };
  const std::vector<Case> cases = {
      {0xC7FF, 5, {5, 6, 7, 8, 9, 4, 3, 2, 1, 0, 14, 13, 12, 11, 10}},
      {0x47FF, 14, {14, 13, 12}},
      {0x4000, 14, {14, 13, 12}},
      {0x83FF, 5, {5, 6, 7, 8, 9, 4, 3, 2, 1, 0}},
      {0x0008, 5, {5, 6, 7, 8, 9, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    const CaptureSequence s = BuildSequence(c.flags);
    EXPECT_EQ(s.first, c.first) << std::hex << c.flags;
    std::vector<int> walked;
    int p = s.first;
    for (size_t i = 0; i < c.ring.size(); ++i, p = s.next[size_t(p)]) walked.push_back(p);
    EXPECT_EQ(walked, c.ring) << std::hex << c.flags;
    EXPECT_EQ(p, s.first) << "the ring closes, flags " << std::hex << c.flags;
    int inRing = 0;
    for (int n : s.next) inRing += n >= 0;
    EXPECT_EQ(inRing, int(c.ring.size())) << "positions outside the ring have none, flags " << std::hex << c.flags;
  }
}

TEST(CaptureSequence, EnabledPositionsAndSingleFingerMode) {
  EXPECT_TRUE(IsPositionEnabled(0x0008, 3));
  EXPECT_FALSE(IsPositionEnabled(0x0008, 4));
  EXPECT_TRUE(IsPositionEnabled(0x0400, 10));
  EXPECT_TRUE(IsPositionEnabled(0x0400, 11));
  EXPECT_FALSE(IsPositionEnabled(0x0400, 12));
  EXPECT_TRUE(IsPositionEnabled(0x4000, 13));
  EXPECT_FALSE(IsPositionEnabled(0xFFFF, 15));
  for (int flags : {1, 8, 512}) EXPECT_TRUE(IsSingleFingerMode(flags)) << flags;
  for (int flags : {0, 3, 1024, 0x8008}) EXPECT_FALSE(IsSingleFingerMode(flags)) << flags;
}

// A whole enrolment: every position of the default flags in the ring's
// order, one capture at a time, then Close.
TEST_F(Dialog, AWholeEnrolmentTakesEveryPositionInTurn) {
  Open(kDeviceSdk, 0xC7FF);
  EXPECT_EQ(dlg->RollFlag(), 1);
  EXPECT_EQ(dlg->Caption(), GetUIString(32));
  EXPECT_TRUE(On(kIdStart));
  EXPECT_FALSE(On(kIdNext));
  dlg->OnStart();
  for (int n = 0; n < 15; ++n) {
    ASSERT_TRUE(dlg->Running()) << "capture " << n;
    EXPECT_FALSE(On(kIdStart));
    EXPECT_TRUE(On(kIdAcquire));
    EXPECT_EQ(dlg->Device()->AttachedPanel(), &dlg->Panel()) << "the panel shows the live frames";
    std::vector<uint8_t> frame(400 * 400, 128);
    dlg->Panel().SetActive(true);  // as the router marks it
    dlg->Panel().DrawFrame(frame.data(), 400, 400, {41, 0, 0, 0}, 1);
    EXPECT_EQ(dlg->ShownBar(0).Position(), 41) << "the bars follow the live frames";
    TickUntilIdle();
    EXPECT_FALSE(host.timerOn);
    EXPECT_EQ(dlg->Device()->AttachedPanel(), nullptr);
    dlg->Panel().SetActive(false);
    const int p = dlg->CurrentPosition();
    EXPECT_TRUE(dlg->Done(p)) << p;
    EXPECT_EQ(dlg->Control(kIdStatusLine).text, GetUIString(18)) << p;
    if (p < kBothThumbs) {
      // (A slap's columns show the fingers cut from it: none here.)
      EXPECT_EQ(dlg->Control(kIdScores[0]).text, "70") << p;
      EXPECT_EQ(dlg->ShownBar(0).Position(), 60) << p;
    }
    dlg->OnNext();
  }
  EXPECT_EQ(device.starts, (std::vector<int>{5, 6, 7, 8, 9, 4, 3, 2, 1, 0, 14, 13, 12, 11, 10}));
  EXPECT_FALSE(dlg->Running());
  EXPECT_FALSE(On(kIdNext)) << "nothing is left to take";
  dlg->OnClose();
  EXPECT_TRUE(host.ended);
  EXPECT_EQ(host.endResult, 0);
  for (int k = 0; k < kPlatenIndexCount; ++k) EXPECT_EQ(OtherState(k), kSlotCaptured) << k;
  for (int k = 0; k < kFingerCount; ++k) EXPECT_EQ(PlainState(k), kSlotEmpty) << "rolled fingers, " << k;
}

TEST_F(Dialog, SingleFingerFlagsSelectTheirFingerAtOnce) {
  Open(kDeviceSdk, 0x0008);
  EXPECT_EQ(dlg->CurrentPosition(), kLeftIndex);
  EXPECT_TRUE(On(kIdStart));
  dlg->OnStart();
  EXPECT_EQ(device.starts, std::vector<int>{kLeftIndex});
}

TEST_F(Dialog, ACallersImageIsLockedWithoutEditing) {
  PutPlain(kRightFour, 0);  // out of range for the plain half: ignored
  PutOther(kRightFour, kSlotSet);
  Open(kDeviceSdk, 0x47FF, /*editFlag=*/0);
  dlg->OnLButtonDown(0, 0);  // outside the picture: nothing
  // Select the right four through the map.
  Pick(kRightFour);
  EXPECT_FALSE(On(kIdStart));
  EXPECT_FALSE(On(kIdDelete));
  // A captured image may be retaken and deleted.
  store.StoreMarkOtherCaptured(kRightFour, 50);
  Pick(kRightFour);
  EXPECT_TRUE(On(kIdStart));
  EXPECT_TRUE(On(kIdDelete));
}

TEST_F(Dialog, NextOnTheLastPendingPositionStartsNothing) {
  PutOther(kLeftFour, kSlotCaptured);
  PutOther(kBothThumbs, kSlotCaptured);
  Open(kDeviceSdk, 0x47FF);
  dlg->OnStart();
  EXPECT_EQ(device.starts, std::vector<int>{kRightFour});
  TickUntilIdle();
  EXPECT_TRUE(On(kIdNext));
  dlg->OnNext();
  EXPECT_EQ(device.starts, std::vector<int>{kRightFour});
  EXPECT_FALSE(dlg->Running());
  EXPECT_FALSE(On(kIdNext));
}

TEST_F(Dialog, NextWhileRunningAbortsAndStartsOneCapture) {
  Open(kDeviceSdk, 0xC7FF);
  dlg->OnStart();
  dlg->OnNext();
  EXPECT_EQ(device.aborts, 1);
  EXPECT_EQ(device.starts, (std::vector<int>{5, 6}));
  EXPECT_TRUE(dlg->Running());
  EXPECT_FALSE(dlg->Done(5)) << "the aborted finger has no image";
}

TEST_F(Dialog, AcquireForcesAFingerOnceAndASlapEveryTime) {
  Open(kDeviceSdk, 0xC7FF);
  dlg->OnAcquire();
  EXPECT_EQ(device.forces, 0) << "nothing runs";
  device.pollsToFinish = 1000;
  dlg->OnStart();
  dlg->OnAcquire();
  dlg->OnAcquire();
  EXPECT_EQ(device.forces, 1);
  dlg->OnStop();
  Pick(kLeftFour);
  dlg->OnStart();
  dlg->OnAcquire();
  dlg->OnAcquire();
  EXPECT_EQ(device.forces, 3);
}

TEST_F(Dialog, CancelEmptiesTheStoreAndAnswers16) {
  Open(kDeviceSdk, 0xC7FF);
  dlg->OnStart();
  for (int n = 0; n < 3; ++n) {
    TickUntilIdle();
    dlg->OnNext();
  }
  EXPECT_EQ(store.StoreCount().rolled, 3);
  ASSERT_TRUE(dlg->Running());
  dlg->OnCancel();
  EXPECT_EQ(device.aborts, 1);
  EXPECT_EQ(host.endResult, kDialogCancelled);
  const StoreCounts n = store.StoreCount();
  EXPECT_EQ(n.plain + n.rolled + n.palms + n.fourFingers + n.thumbs, 0);
}

TEST_F(Dialog, DeletingTakesTheFingersCutFromIt) {
  struct Case {
    int position;
    std::vector<int> plainCleared;
  };
  const std::vector<Case> cases = {
      {kRightIndex, {kRightIndex}},
      {kRightFour, {6, 7, 8, 9}},
      {kBothThumbs, {4, 5}},
      {kLeftPalm, {}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < kFingerCount; ++k) PutPlain(k, kSlotCaptured);
    for (int k = 0; k < kPlatenIndexCount; ++k) PutOther(k, kSlotCaptured);
    host = FakeHost();
    Open(kDeviceSdk, 0xC7FF);
    Pick(c.position);
    host.answer = false;
    dlg->OnDelete();
    EXPECT_EQ(OtherState(c.position), kSlotCaptured) << "No keeps it, " << c.position;
    host.answer = true;
    dlg->OnDelete();
    ASSERT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(host.questions[0], std::string(GetUIString(30)) + "|" + GetUIString(31));
    EXPECT_EQ(OtherState(c.position), kSlotEmpty) << c.position;
    EXPECT_FALSE(dlg->Done(c.position));
    for (int k = 0; k < kFingerCount; ++k) {
      const bool cleared = std::find(c.plainCleared.begin(), c.plainCleared.end(), k) != c.plainCleared.end();
      EXPECT_EQ(PlainState(k), cleared ? kSlotEmpty : kSlotCaptured) << "deleting " << c.position << ", plain " << k;
    }
    EXPECT_EQ(dlg->Control(kIdStatusLine).text, GetUIString(17));
  }
}

TEST_F(Dialog, ScannerActionsWithinASecondAreDropped) {
  Open(kDeviceSdk, 0xC7FF);
  device.pollsToFinish = 1000;
  struct Step {
    uint64_t at;  // ms after the start
    int code;
    bool taken;
  };
  // Each action is taken (by a timer tick) before the next arrives.
  const std::vector<Step> steps = {
      {0, kActionStartOrAcquire, true},      // starts the capture
      {500, kActionStartOrAcquire, false},   // too soon
      {1400, kActionStartOrAcquire, false},  // 0.9 s after the previous call
      {2400, kActionStartOrAcquire, true},   // forces the finger
      {3500, kActionStartOrAcquire, false},  // already forced
      {4600, kActionNext, true},
  };
  const uint64_t t0 = clock.NowMs();
  for (const Step& s : steps) {
    clock.Advance(t0 + s.at - clock.NowMs());
    const size_t starts = device.starts.size();
    const int forces = device.forces;
    device.sink(s.code);
    dlg->OnTimer();
    const bool taken = device.starts.size() != starts || device.forces != forces;
    EXPECT_EQ(taken, s.taken) << "action at " << s.at;
  }
  EXPECT_EQ(device.starts, (std::vector<int>{5, 6}));
  EXPECT_EQ(device.forces, 1);
  EXPECT_EQ(host.crossThreadTimers, 1) << "only an idle dialog's timer is started by an action";
}

TEST_F(Dialog, ThePreviousActionGoesBackOnePlaceInTheRing) {
  Open(kDeviceSdk, 0xC7FF);
  device.pollsToFinish = 1000;
  dlg->OnStart();
  dlg->OnNext();
  ASSERT_EQ(dlg->CurrentPosition(), kRightIndex);
  clock.Advance(2000);
  device.sink(kActionPrevious);
  dlg->OnTimer();
  EXPECT_EQ(device.starts, (std::vector<int>{5, 6, 5}));
  EXPECT_EQ(device.aborts, 2);
  EXPECT_TRUE(dlg->Running());
  // From the first position back to the last of the ring, the left palm.
  clock.Advance(2000);
  device.sink(kActionPrevious);
  dlg->OnTimer();
  EXPECT_EQ(device.starts.back(), kLeftPalm);
}

TEST_F(Dialog, AnActionWaitingForItsTickHoldsBackTheNext) {
  Open(kDeviceSdk, 0xC7FF);
  device.sink(kActionNext);
  clock.Advance(5000);
  device.sink(kActionStop);  // ignored: Next waits
  dlg->OnTimer();
  dlg->OnTimer();
  EXPECT_EQ(device.aborts, 0);
  EXPECT_EQ(device.starts, std::vector<int>{}) << "Next without a current position does nothing";
}

TEST_F(Dialog, WithoutAScannerTheDialogShowsImages) {
  noScanner = true;
  PutPlain(kRightIndex, kSlotSet);
  Open(kDeviceSdk, 0x83FF);
  EXPECT_EQ(selectedTypes, (std::vector<int>{kDeviceSdk, kDeviceNone}));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], std::string(GetUIString(32)) + "|" + GetUIString(41));
  EXPECT_EQ(dlg->DeviceType(), kDeviceNone);
  EXPECT_EQ(dlg->Caption(), GetUIString(33));
  EXPECT_FALSE(On(kIdStart));
}

TEST_F(Dialog, AFailedStartShowsTheStatusAndLeavesThePanelFree) {
  device.startStatus = -5;
  Open(kDeviceSdk, 0xC7FF);
  dlg->OnStart();
  EXPECT_FALSE(dlg->Running());
  EXPECT_FALSE(host.timerOn);
  EXPECT_EQ(dlg->Result(), -5);
  EXPECT_EQ(dlg->Control(kIdStatusLine).text, DeviceErrorText(-5));
  EXPECT_EQ(device.AttachedPanel(), nullptr);
  dlg->OnClose();
  EXPECT_EQ(host.endResult, -5) << "Close answers the last status";
}

TEST_F(Dialog, AFailedCaptureShowsItsStatus) {
  device.finalStatus = -1;
  Open(kDeviceSdk, 0xC7FF);
  dlg->OnStart();
  TickUntilIdle();
  EXPECT_EQ(dlg->Result(), -1);
  EXPECT_EQ(dlg->Control(kIdStatusLine).text, DeviceErrorText(-1));
  EXPECT_FALSE(dlg->Done(5));
}

TEST_F(Dialog, TheDialogLeavesNoWayBackInTheScannerWhenItEnds) {
  Open(kDeviceSdk, 0xC7FF);
  dlg->OnStart();
  dlg.reset();
  EXPECT_EQ(device.AttachedPanel(), nullptr);
  EXPECT_FALSE(device.sink) << "no button reaches a dialog that is gone";
  EXPECT_EQ(LivePanel(), nullptr);
}

TEST_F(Dialog, ColumnsFollowThePosition) {
  Open(kDeviceSdk, 0xC7FF);
  struct Case {
    int position;
    std::array<int, 4> texts;  // 0 hidden
  };
  const std::vector<Case> cases = {
      {0, {45, 0, 0, 0}},  {8, {44, 0, 0, 0}},  {7, {43, 0, 0, 0}},   {3, {42, 0, 0, 0}},     {4, {46, 0, 0, 0}},
      {10, {48, 0, 0, 0}}, {11, {47, 0, 0, 0}}, {12, {0, 48, 47, 0}}, {13, {45, 44, 43, 42}}, {14, {42, 43, 44, 45}},
  };
  for (const Case& c : cases) {
    dlg->OnStop();  // (idle: nothing to stop)
    Pick(c.position);
    for (int col = 0; col < 4; ++col) {
      const int t = c.texts[size_t(col)];
      EXPECT_EQ(dlg->Control(kIdFingerNames[size_t(col)]).visible, t != 0) << c.position << " column " << col;
      EXPECT_EQ(dlg->Control(kIdBars[size_t(col)]).visible, t != 0) << c.position << " column " << col;
      if (t) {
        EXPECT_EQ(dlg->Control(kIdFingerNames[size_t(col)]).text, GetUIString(t)) << c.position;
      }
    }
  }
}

// The feedback columns show the NFIQ score of the image shown, or "-": no
// score is left over from the image shown before, whether the next position
// has no image or the image was deleted.
TEST_F(Dialog, TheScoresShownAreThoseOfTheImageShown) {
  PutOther(kRightIndex, kSlotCaptured);  // score 60 (rolled fingers)
  PutOther(kRightFour, kSlotCaptured);
  std::vector<uint8_t> px(300 * 400, 90);
  store.StorePutPlain(kRightIndex, px.data(), 300, 400, 40, 35);  // cut from the right four
  store.StorePutPlain(kRightMiddle, px.data(), 300, 400, 40, 45);
  Open(kDeviceSdk, 0xC7FF);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::array<const char*, 4> scores;
    int status;  // text id of the status line
  };
  const std::vector<Step> steps = {
      {"a finger with an image", [&] { Pick(kRightIndex); }, {"60", "-", "-", "-"}, 18},
      {"a finger without", [&] { Pick(kRightMiddle); }, {"-", "-", "-", "-"}, 17},
      {"a slap with two fingers cut", [&] { Pick(kRightFour); }, {"35", "45", "-", "-"}, 18},
      {"a slap without an image", [&] { Pick(kBothThumbs); }, {"-", "-", "-", "-"}, 17},
      {"the finger again", [&] { Pick(kRightIndex); }, {"60", "-", "-", "-"}, 18},
      {"its image deleted", [&] { dlg->OnDelete(); }, {"-", "-", "-", "-"}, 17},
  };
  for (const Step& step : steps) {
    step.act();
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(dlg->Control(kIdScores[size_t(c)]).text, step.scores[size_t(c)]) << step.what << ", column " << c;
    }
    EXPECT_EQ(dlg->Control(kIdStatusLine).text, GetUIString(step.status)) << step.what;
    if (step.scores[0] == std::string("-")) {
      EXPECT_EQ(dlg->ShownBar(0).Position(), 0) << step.what;
    }
  }
}

// A slap's still picture outlines each finger cut from it: green for a good
// finger, orange for a faint one, red with a warning for a poor score.
TEST_F(Dialog, SlapCutsAreOutlinedByTheirFingersScores) {
  std::vector<uint8_t> slap(1600 * 1500, 200);
  store.StorePutOther(kRightFour, slap.data(), 1600, 1500, 60, 70);
  store.StoreMarkOtherCaptured(kRightFour, 60);
  struct Finger {
    int k, quality, nfiq;
    uint32_t colour;
  };
  const std::vector<Finger> fingers = {{6, 60, 70, 0x00FF00}, {7, 20, 70, 0xFFE480}, {8, 60, 10, 0xFF0000}};
  for (size_t i = 0; i < fingers.size(); ++i) {
    std::vector<uint8_t> px(300 * 400, 90);
    store.StorePutPlain(fingers[i].k, px.data(), 300, 400, fingers[i].quality, fingers[i].nfiq);
    SegmentCorners c;
    const int x0 = 100 + 400 * int(i);
    c.x = {x0, x0 + 320, x0 + 320, x0};
    c.y = {320, 320, 1280, 1280};
    store.StoreSetSegment(fingers[i].k, c, 0.0f);
  }
  Open(kDeviceSdk, 0xC7FF);
  Pick(kRightFour);
  const ui::Canvas& still = dlg->StillImage();
  ASSERT_EQ(still.Width(), kStillSize);
  for (size_t i = 0; i < fingers.size(); ++i) {
    // The top edge at y 320 x 500/1600 = 100.
    const ui::Rgb c = still.At(int((100 + 400 * int(i) + 160) * 0.3125), 100);
    const uint32_t rgb = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    EXPECT_EQ(rgb, fingers[i].colour) << "finger " << fingers[i].k;
  }
  EXPECT_EQ(dlg->Control(kIdScores[0]).text, "70");
  EXPECT_EQ(dlg->Control(kIdScores[2]).text, "10");
  EXPECT_EQ(dlg->Control(kIdScores[3]).text, "-") << "finger 9 has no image";
  EXPECT_EQ(dlg->Panel().Severity(), 2);
  EXPECT_EQ(dlg->Panel().Message(), GetUIString(56));
  // 1600 x 1500 at 500 wide: 468 rows, the rest the panel's background.
  EXPECT_EQ(still.At(10, 467), (ui::Rgb{200, 200, 200}));
  for (int y : {468, 499}) EXPECT_EQ(still.At(10, y), (ui::Rgb{203, 203, 203})) << "row " << y;
}

// A still image higher than wide is scaled to 500 rows; the columns right of
// it keep the panel's background.
TEST_F(Dialog, TallStillImageKeepsTheBackgroundBesideIt) {
  std::vector<uint8_t> px(720 * 900, 40);
  ASSERT_EQ(0, store.StorePutPlain(6, px.data(), 720, 900, 50, 2));
  Open(kDeviceSdk, 0x47FF);  // plain fingers
  Pick(6);
  const ui::Canvas& still = dlg->StillImage();
  ASSERT_EQ(still.Width(), kStillSize);
  // 720 x 900 at 500 high: 400 columns.
  EXPECT_EQ(still.At(399, 250), (ui::Rgb{40, 40, 40}));
  EXPECT_EQ(still.At(400, 250), (ui::Rgb{203, 203, 203}));
  EXPECT_EQ(still.At(499, 499), (ui::Rgb{203, 203, 203}));
}

TEST(StillImage, DownscaleAveragesTwoByTwoAndPadsTheRow) {
  // 4 x 4 into 3 x 2: ratio 2, two rows of two.
  const uint8_t px[] = {0, 4, 8, 12, 100, 104, 108, 112, 1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t out[3 * 2];
  std::fill(std::begin(out), std::end(out), 7);
  int th = 2;
  DownscaleForDisplay(px, 4, 4, out, 3, &th);
  EXPECT_EQ(th, 2);
  EXPECT_EQ(out[0], (0 + 4 + 100 + 104) >> 2);
  EXPECT_EQ(out[1], (8 + 12 + 108 + 112) >> 2);
  EXPECT_EQ(out[2], 255);
  // A frame one pixel larger than the target reads no pixel outside it.
  std::vector<uint8_t> big(501 * 501, 9);
  std::vector<uint8_t> small(500 * 500);
  th = 500;
  DownscaleForDisplay(big.data(), 501, 501, small.data(), 500, &th);
  EXPECT_EQ(small[size_t(th - 1) * 500 + 498], 9);
}

}  // namespace
}  // namespace tg::enrollment::dialog
