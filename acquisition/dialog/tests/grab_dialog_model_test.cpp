// The grab dialog's behaviour without a toolkit: a scripted engine and a host
// that queues what the dialog posts and delivers it on demand.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tg/acquisition/dialog/grab_dialog_model.hpp"

namespace tg::acquisition::dialog {
namespace {

// Records each call in calls, so a test can check the order in which the model drives the engine.
struct ScriptedEngine final : GrabEngine {
  int beginStatus = 0;
  std::deque<GrabFrame> frames;  // when empty: frames without a finger
  int frameStatus = 0;
  int finalStatus = 0;
  // A 4 x 4 mid-grey image, handed out with every preview and final frame.
  std::vector<uint8_t> image = std::vector<uint8_t>(16, 128);
  std::string calls;

  int begin() override {
    calls += "begin ";
    return beginStatus;
  }
  int PreviewFrame(GrabFrame& f) override {
    calls += "frame ";
    // A failing status returns before a frame is popped and before an image is set.
    if (frameStatus != 0) return frameStatus;
    if (!frames.empty()) {
      f = frames.front();
      frames.pop_front();
    }
    // The 4 x 4 image replaces whatever the scripted frame held, so the model always gets a valid
    // image.
    f.image = image.data();
    f.width = f.height = 4;
    return 0;
  }
  int FinalImage(GrabFrame& f) override {
    calls += "final ";
    f.image = image.data();
    f.width = f.height = 4;
    // The image is set even when the status refuses the final image.
    return finalStatus;
  }
  void end() override { calls += "end "; }
  void Clean() override { calls += "clean "; }
  void StartTimer() override { calls += "start-timer "; }
  void StopTimer() override { calls += "stop-timer "; }
};

// Queues what the model posts instead of handing it back at once. A command posted from inside
// Tick or Command therefore runs only after that call returns, as it would in an event loop.
struct QueueHost final : GrabDialogHost {
  struct Event {
    bool tick;
    DialogCommand command;
  };
  std::deque<Event> queue;
  int endCode = -1;
  int ends = 0;
  std::vector<bool> cursor;

  void Post(DialogCommand c) override { queue.push_back({false, c}); }
  // The command of a tick event is never read; Cancel only fills the field.
  void PostTick() override { queue.push_back({true, DialogCommand::Cancel}); }
  void EndDialog(int code) override {
    endCode = code;
    // Counting calls lets the tests check that EndDialog runs exactly once.
    ++ends;
  }
  // Keeps every switch in order, so a test can check that the wait cursor went on and then off.
  void SetWaitCursor(bool on) override { cursor.push_back(on); }
  void SetTimer(uint32_t) override {}
  void KillTimer() override {}
};

// engine and host are declared before model, so engine is built before model takes a reference to
// it. Moving model above engine would hand it an unbuilt engine.
struct Dialog {
  explicit Dialog(GrabDialogConfig config = {}) : model(config, engine) {}
  ScriptedEngine engine;
  QueueHost host;
  GrabDialogModel model;

  // Delivers what was posted, then timer ticks, until the dialog ends (or
  // after maxTicks ticks).
  int Run(int maxTicks = 100) {
    model.Start(host);
    // Run calls Start itself, so a test must not call Start first. Queued events go first in
    // order; only an empty queue gives an idle tick, and only those are counted. The default of
    // 100 allows up to 101 idle ticks before a model that never ends is given up.
    for (int ticks = 0; !model.Ended() && ticks <= maxTicks;) {
      if (host.queue.empty()) {
        model.Tick();
        ++ticks;
        continue;
      }
      const QueueHost::Event e = host.queue.front();
      host.queue.pop_front();
      if (e.tick) {
        model.Tick();
      } else {
        model.Command(e.command);
      }
    }
    // Still -1 when the dialog never ended.
    return host.endCode;
  }
};

// The threshold of 40 is what shows up in the automatic instruction as "> 40%".
GrabDialogConfig Config(int mode, int language = 1) {
  GrabDialogConfig c;
  c.mode = mode;
  c.language = language;
  c.presenceThreshold = 40;
  c.frameWidth = c.frameHeight = 500;
  c.appName = "current application";
  return c;
}

GrabFrame Frame(int presence, int quality, int decision = kFrameGoOn, StatusColour colour = StatusColour::Red) {
  GrabFrame f;
  f.presence = presence;
  f.quality = quality;
  f.decision = decision;
  f.colour = colour;
  return f;
}

struct ModeCase {
  int mode, language;
  const char *caption, *group, *instruction;
  bool presenceShown;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << "mode " << c.mode << " language " << c.language; }

class GrabDialogTexts : public ::testing::TestWithParam<ModeCase> {};

// Only Start runs, so the texts are those set before any frame arrives.
TEST_P(GrabDialogTexts, FollowTheModeAndLanguage) {
  const ModeCase& c = GetParam();
  Dialog d(Config(c.mode, c.language));
  d.model.Start(d.host);
  EXPECT_EQ(d.model.Caption(), c.caption);
  EXPECT_EQ(d.model.Control(kIdGroupBox).text, c.group);
  EXPECT_EQ(d.model.Control(kIdInstruction).text, c.instruction);
  EXPECT_EQ(d.model.Control(kIdPresenceBar).visible, c.presenceShown);
  EXPECT_EQ(d.model.Control(kIdPresenceLabel).visible, c.presenceShown);
}

// Modes 4 and 5 show no group title and keep the presence bar. Modes 7, 8, 9 and the unlisted mode
// 3 put appName on the instruction line under a title and hide the presence bar and its label.
INSTANTIATE_TEST_SUITE_P(
    Modes, GrabDialogTexts,
    ::testing::Values(
        ModeCase{4, 1, " Fingerprint acquisition (Auto)", "", "Automatic capture at 'Presence' > 40%", true},
        ModeCase{4, 0, " Acquisizione impronta (Auto)", "", "Cattura automatica quando 'Presenza' > 40%", true},
        ModeCase{5, 1, " Fingerprint acquisition (Manual)", "", "Please place your finger on the sensor", true},
        ModeCase{7, 1, "Fingerprint acquisition (Enrolment)", "Enrolment for:", "current application", false},
        ModeCase{8, 0, "Acquisizione impronta (Verifica)", "Accesso a:", "current application", false},
        ModeCase{9, 1, "Fingerprint acquisition", "Fingerprint scan required by:", "current application", false},
        // Any other mode is a dialog for a named application.
        ModeCase{3, 1, "Fingerprint acquisition", "Fingerprint scan required by:", "current application", false}));

TEST(GrabDialogModel, ButtonsAndLabelsAreRelabelledInTheLanguage) {
  Dialog d(Config(4, 0));
  d.model.Start(d.host);
  EXPECT_EQ(d.model.Control(kIdCancel).text, "Annulla");
  EXPECT_EQ(d.model.Control(kIdCapture).text, "Cattura");
  EXPECT_EQ(d.model.Control(kIdQualityLabel).text, "Qualit\u00e0:");
  Dialog e(Config(4, 1));
  e.model.Start(e.host);
  EXPECT_EQ(e.model.Control(kIdCancel).text, "Cancel");
  EXPECT_EQ(e.model.Control(kIdPresenceLabel).text, "Presence:");
  EXPECT_EQ(e.model.Control(kIdClean).text, "Clean");
}

// The first Tick starts the grab and the second delivers the scripted frame, whose latent measure
// 0.25 is shown as "0.25".
TEST(GrabDialogModel, TheLatentMeasureIsShownOnlyWithFakeDetection) {
  Dialog off(Config(4));
  off.model.Start(off.host);
  EXPECT_FALSE(off.model.Control(kIdLatentLabel).visible);
  EXPECT_FALSE(off.model.Control(kIdLatentValue).visible);

  GrabDialogConfig config = Config(4);
  config.fakeDetection = true;
  Dialog on(config);
  GrabFrame f = Frame(30, 20);
  f.latentMeasure = 0.25f;
  on.engine.frames = {f};
  on.model.Start(on.host);
  on.model.Tick();  // start
  on.model.Tick();  // the frame
  EXPECT_EQ(on.model.Control(kIdLatentLabel).text, "Latent:");
  EXPECT_TRUE(on.model.Control(kIdLatentLabel).visible);
  EXPECT_TRUE(on.model.Control(kIdLatentValue).visible);
  EXPECT_EQ(on.model.Control(kIdLatentValue).text, "0.25");
}

// The Tick starts the grab before Clean is pressed. Clean is expected to stop the timer around the
// engine's Clean and turn the wait cursor on and then off.
TEST(GrabDialogModel, TheCleanButtonIsShownAndEnabledOnlyWhenAskedFor) {
  Dialog plain(Config(4));
  plain.model.Start(plain.host);
  EXPECT_FALSE(plain.model.Control(kIdClean).visible);
  EXPECT_FALSE(plain.model.Control(kIdClean).enabled);

  GrabDialogConfig config = Config(4);
  config.cleanButton = true;
  Dialog d(config);
  d.model.Start(d.host);
  d.model.Tick();
  d.engine.calls.clear();
  d.model.Command(DialogCommand::Clean);
  EXPECT_TRUE(d.model.Control(kIdClean).visible);
  EXPECT_EQ(d.engine.calls, "stop-timer clean start-timer ");
  EXPECT_EQ(d.host.cursor, (std::vector<bool>{true, false}));
}

struct EndCase {
  const char* name;
  int beginStatus, frameStatus, finalStatus;
  std::vector<GrabFrame> frames;
  int code;
  const char* calls;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class GrabDialogEnds : public ::testing::TestWithParam<EndCase> {};

// Every path must end the dialog exactly once, with the code and engine calls of its case.
TEST_P(GrabDialogEnds, WithTheGrabsStatusAfterEndingTheAcquisition) {
  const EndCase& c = GetParam();
  Dialog d(Config(4));
  d.engine.beginStatus = c.beginStatus;
  d.engine.frameStatus = c.frameStatus;
  d.engine.finalStatus = c.finalStatus;
  d.engine.frames.assign(c.frames.begin(), c.frames.end());
  EXPECT_EQ(d.Run(), c.code) << c.name;
  EXPECT_EQ(d.engine.calls, c.calls) << c.name;
  EXPECT_EQ(d.host.ends, 1) << c.name;
}

// Automatic: a go-on frame and then a capture decision lead to stop-timer, final and end, with
// code 0. Time-out ends with 2 and takes no final image. A begin status of 12 ends with 13, with
// stop-timer logged but start-timer not. A frame status of 14 ends with 14. A refused final image
// ends with its status 22 and logs stop-timer twice.
INSTANTIATE_TEST_SUITE_P(
    Paths, GrabDialogEnds,
    ::testing::Values(EndCase{"automatic capture",
                              0,
                              0,
                              0,
                              {Frame(5, 0), Frame(60, 70, kFrameCapture, StatusColour::Green)},
                              0,
                              "begin start-timer frame frame stop-timer final end "},
                      EndCase{"time-out",
                              0,
                              0,
                              0,
                              {Frame(5, 0), Frame(5, 0, kFrameTimeOut)},
                              2,
                              "begin start-timer frame frame stop-timer end "},
                      EndCase{"start failure", 12, 0, 0, {}, 13, "begin stop-timer end "},
                      EndCase{"frame failure", 0, 14, 0, {}, 14, "begin start-timer frame stop-timer end "},
                      EndCase{"final image refused",
                              0,
                              0,
                              22,
                              {Frame(60, 70, kFrameCapture)},
                              22,
                              "begin start-timer frame stop-timer final stop-timer end "}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in test names, so spaces and
      // hyphens become underscores.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ' || ch == '-') ch = '_';
      }
      return name;
    });

// After the cancel, later ticks and commands reach neither the engine nor the host: no further
// frame, final or EndDialog.
TEST(GrabDialogModel, CancelEndsWithOneAndStopsTakingFrames) {
  Dialog d(Config(4));
  d.model.Start(d.host);
  d.model.Tick();
  d.model.Tick();
  d.model.Command(DialogCommand::Cancel);
  EXPECT_EQ(d.host.endCode, kGrabCancelled);
  EXPECT_TRUE(d.model.Ended());
  d.model.Tick();
  d.model.Command(DialogCommand::Capture);
  d.model.Command(DialogCommand::Cancel);
  EXPECT_EQ(d.engine.calls, "begin start-timer frame stop-timer end ");
  EXPECT_EQ(d.host.ends, 1);
}

// The time-out only queues its cancel, which is never delivered here; CancelRequest then ends the
// dialog at once with kGrabCancelled.
TEST(GrabDialogModel, ACancelRequestOverridesAPendingEndStatus) {
  Dialog d(Config(4));
  d.engine.frames = {Frame(5, 0, kFrameTimeOut)};
  d.model.Start(d.host);
  d.model.Tick();
  d.model.Tick();  // time-out: the cancel that ends with 2 is posted
  d.model.CancelRequest();
  EXPECT_EQ(d.host.endCode, kGrabCancelled);
}

// The frame queue is empty, so the second Tick shows a frame without a finger. Capture still takes
// the final image and shows green.
TEST(GrabDialogModel, TheOperatorCapturesBeforeTheDecision) {
  Dialog d(Config(5));
  d.model.Start(d.host);
  d.model.Command(DialogCommand::Capture);  // nothing started yet: ignored
  EXPECT_FALSE(d.model.Ended());
  d.model.Tick();
  d.model.Tick();
  d.model.Command(DialogCommand::Capture);
  EXPECT_EQ(d.host.endCode, kGrabCaptured);
  EXPECT_EQ(d.model.ShownColour(), StatusColour::Green);
  EXPECT_EQ(d.engine.calls, "begin start-timer frame stop-timer final end ");
}

TEST(GrabDialogModel, FramesSetTheBarsAndThePreview) {
  Dialog d(Config(4));
  d.engine.frames = {Frame(45, 30)};
  d.model.Start(d.host);
  d.model.Tick();
  EXPECT_EQ(d.model.PreviewWidth(), 4);  // the placeholder
  d.model.Tick();
  EXPECT_EQ(d.model.PresenceBar().Position(), 45);
  EXPECT_EQ(d.model.QualityBar().Position(), 30);
  EXPECT_EQ(d.model.QualityBar().Text(), "30%");
  EXPECT_EQ(d.model.PreviewImage(), d.engine.image.data());
  EXPECT_EQ(d.model.FramesShown(), 1);
}

// Orange and green give the capture hint; red brings back the place-your-finger text.
TEST(GrabDialogModel, SupervisedInstructionsFollowTheStatusColour) {
  Dialog d(Config(5));
  d.engine.frames = {Frame(50, 50, kFrameGoOn, StatusColour::Orange), Frame(60, 60, kFrameGoOn, StatusColour::Green),
                     Frame(0, 0, kFrameGoOn, StatusColour::Red)};
  d.model.Start(d.host);
  d.model.Tick();
  const char* expected[] = {"You can press 'Capture' button", "You can press 'Capture' button",
                            "Please place your finger on the sensor"};
  for (const char* text : expected) {
    d.model.Tick();
    EXPECT_EQ(d.model.Control(kIdInstruction).text, text);
  }
  EXPECT_EQ(d.model.ShownColour(), StatusColour::Red);
}

TEST(GrabDialogModel, AutomaticInstructionsStayWhateverTheColour) {
  Dialog d(Config(4));
  d.engine.frames = {Frame(50, 50, kFrameGoOn, StatusColour::Green)};
  d.model.Start(d.host);
  d.model.Tick();
  d.model.Tick();
  EXPECT_EQ(d.model.ShownColour(), StatusColour::Green);
  EXPECT_EQ(d.model.Control(kIdInstruction).text, "Automatic capture at 'Presence' > 40%");
}

// Capture after one Tick, with no frame shown yet, still ends with kGrabCaptured; the blind final
// image leaves the placeholder in the preview.
TEST(GrabDialogModel, ABlindFinalImageIsNotShown) {
  GrabDialogConfig config = Config(4);
  config.blindPreview = true;
  Dialog d(config);
  d.model.Start(d.host);
  d.model.Tick();
  const uint8_t* placeholder = d.model.PreviewImage();
  d.model.Command(DialogCommand::Capture);
  EXPECT_EQ(d.host.endCode, kGrabCaptured);
  EXPECT_EQ(d.model.PreviewImage(), placeholder);
}

struct LayoutCase {
  int frameWidth, frameHeight, widening;
};

class GrabDialogLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The widening is added to the dialog, preview, group box and instruction widths and moves the
// right-hand controls along; the preview's x stays put. A zero frame height gives no widening.
TEST_P(GrabDialogLayouts, GiveThePreviewTheFramesAspect) {
  const LayoutCase& c = GetParam();
  const GrabDialogLayout plain = GrabDialog_Layout(0, 0);
  const GrabDialogLayout l = GrabDialog_Layout(c.frameWidth, c.frameHeight);
  EXPECT_EQ(GrabDialog_Widening(c.frameWidth, c.frameHeight), c.widening);
  EXPECT_EQ(l.width, plain.width + c.widening);
  EXPECT_EQ(l.Of(kIdPreview).w, plain.Of(kIdPreview).w + c.widening);
  EXPECT_EQ(l.Of(kIdGroupBox).w, plain.Of(kIdGroupBox).w + c.widening);
  EXPECT_EQ(l.Of(kIdInstruction).w, plain.Of(kIdInstruction).w + c.widening);
  EXPECT_EQ(l.Of(kIdCancel).x, plain.Of(kIdCancel).x + c.widening);
  EXPECT_EQ(l.Of(kIdQualityBar).x, plain.Of(kIdQualityBar).x + c.widening);
  EXPECT_EQ(l.Of(kIdPreview).x, plain.Of(kIdPreview).x);
  if (c.frameHeight > 0) {
    // The area keeps the frame's aspect to within a pixel.
    EXPECT_NEAR(double(l.Of(kIdPreview).w) / l.Of(kIdPreview).h, double(c.frameWidth) / c.frameHeight,
                1.0 / l.Of(kIdPreview).h);
  }
}

// The preview frame is 137 x 166 dialog units: 205 x 269 pixels.
INSTANTIATE_TEST_SUITE_P(Frames, GrabDialogLayouts,
                         ::testing::Values(LayoutCase{400, 560, -13}, LayoutCase{500, 500, 64},
                                           LayoutCase{1600, 1500, 81}, LayoutCase{500, 0, 0}));

TEST(GrabDialogLayout, TheTemplateInPixels) {
  const GrabDialogLayout l = GrabDialog_Layout(0, 0);
  EXPECT_EQ(l.width, 355);
  EXPECT_EQ(l.height, 336);
  EXPECT_EQ(l.Of(kIdPreview), (ui::Rect{12, 11, 205, 269}));
  EXPECT_EQ(l.Of(kIdCancel), (ui::Rect{229, 234, 109, 22}));
}

// A line that does not fit ends in an ellipsis after as much as fits, on a
// word's end when that keeps half the line; measured here one unit a
// character.
TEST(GrabDialogLayout, ALongLineEndsInAnEllipsis) {
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "à" and the ellipsis
  // each count as one.
  const TextMeasure characters = [](const std::string& s) {
    int n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  struct Case {
    const char* text;
    int width;
    const char* line;
  };
  // At width 12, "Controllo" (9 characters) keeps at least half the line, so the cut falls at that
  // word's end. At width 20, "Sistema" (7) is less than half, so the cut falls mid-word after 19
  // characters. Likewise "Città" (5) is less than half of 15.
  const Case cases[] = {
      {"Controllo accessi", 17, "Controllo accessi"},
      {"Controllo accessi - Ingresso principale", 25, "Controllo accessi -\u2026"},
      {"Controllo accessi", 12, "Controllo\u2026"},
      {"Sistema Controlloaccessiingressoprincipale", 20, "Sistema Controlloac\u2026"},
      {"Citt\u00e0 universit\u00e0", 15, "Citt\u00e0 universi\u2026"},
      {"\u00e0\u00e0\u00e0\u00e0\u00e0\u00e0", 4, "\u00e0\u00e0\u00e0\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string line = GrabDialog_FitLine(c.text, c.width, characters);
    EXPECT_EQ(line, c.line);
    // The ellipsis is counted too, so the whole line must fit the width.
    EXPECT_LE(characters(line), c.width);
  }
}

}  // namespace
}  // namespace tg::acquisition::dialog
