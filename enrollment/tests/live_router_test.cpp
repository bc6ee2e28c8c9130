/*
 * Tests the live-preview router. ProcessLiveFrame takes a frame with its presence, quality and
 * dpi, runs module tools built by the maker given to SetSlapToolsMaker, and reports to the panel
 * given to SetLivePanel. FakePanel turns each panel call into a log line, and the Router fixture
 * installs a fresh script for each case. Each test therefore compares panel lines, tool log lines
 * and GetLiveFingerVerdicts. The router's panel, position and maker outlive a test, so TearDown
 * puts all three back.
 */
#include "tg/enrollment/live_router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_slap_tools.hpp"
#include "tg/enrollment/afis_module.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

using test::Box;
using test::FakeSlapTools;
using test::FakeSlapToolsScript;
using Log = std::vector<std::string>;

class FakePanel final : public LivePreviewPanel {
 public:
  Log log;
  void SetActive(bool active) override { log.push_back(active ? "active" : "inactive"); }
  void ClearBoxes() override { log.push_back("clear"); }
  void AddBox(int w, int h, const SegmentCorners& c, int verdict) override {
    log.push_back("box " + std::to_string(w) + "x" + std::to_string(h) + " from " + std::to_string(c.x[0]) + "," +
                  std::to_string(c.y[0]) + " verdict " + std::to_string(verdict));
  }
  void SetMessage(int severity, const std::string& text) override {
    log.push_back("message " + std::to_string(severity) + " " + text);
  }
  void DrawFrame(const uint8_t*, int w, int h, const std::array<int, 4>& v, int presence) override {
    log.push_back("draw " + std::to_string(w) + "x" + std::to_string(h) + " [" + std::to_string(v[0]) + " " +
                  std::to_string(v[1]) + " " + std::to_string(v[2]) + " " + std::to_string(v[3]) + "] presence " +
                  std::to_string(presence));
  }
};

// The router with scripted module tools and a panel.
struct Router : ::testing::Test {
  FakePanel panel;
  Log tools;
  void Use(FakeSlapToolsScript script) {
    tools.clear();
    // The script is captured by value so each maker call builds tools from the same script. The
    // reset follows so the module's tools come from this maker, and tools.clear() empties the log
    // they will write.
    SetSlapToolsMaker([this, script] { return std::make_unique<FakeSlapTools>(script, &tools); });
    Afis_ResetModuleTools();
  }
  void SetUp() override {
    Use({});
    SetLivePanel(&panel);
    // Registering the panel logs "active"; clearing it leaves only the frame work for the tests to
    // compare.
    panel.log.clear();
  }
  void TearDown() override {
    // The panel is released, the position set back to kBothThumbs and the maker removed, so the
    // next test starts from the same state.
    SetLivePanel(nullptr);
    SetLivePosition(kBothThumbs);
    SetSlapToolsMaker(nullptr);
    Afis_ResetModuleTools();
  }
  // A frame of grey 100 with a 10-pixel white border.
  static std::vector<uint8_t> Frame(int w, int h) {
    // The frame is grey 100 with a 10-pixel border of 255.
    std::vector<uint8_t> f(size_t(w) * size_t(h), 255);
    for (int y = 10; y < h - 10; ++y) {
      for (int x = 10; x < w - 10; ++x) f[size_t(y) * size_t(w) + size_t(x)] = 100;
    }
    return f;
  }
};

SlapFeedback Feedback(std::vector<int> verdicts, int severity, std::string text) {
  SlapFeedback f;
  // Places with no scripted verdict read -1.
  f.verdicts.fill(-1);
  std::copy(verdicts.begin(), verdicts.end(), f.verdicts.begin());
  f.severity = severity;
  f.text = std::move(text);
  return f;
}

TEST_F(Router, RegistersAndReleasesThePanel) {
  FakePanel other;
  SetLivePanel(&other);
  EXPECT_EQ(LivePanel(), &other);
  SetLivePanel(nullptr);
  EXPECT_EQ(LivePanel(), nullptr);
  // Registering and releasing the panel call SetActive(true) and then SetActive(false), and
  // nothing else.
  EXPECT_EQ(other.log, (Log{"active", "inactive"}));
  const auto frame = Frame(400, 500);
  // With no panel, a frame returns 0 without calling any tool.
  EXPECT_EQ(ProcessLiveFrame(50, 50, frame.data(), 400, 500, 250), 0);
  EXPECT_TRUE(tools.empty()) << "no panel, no work";
  EXPECT_TRUE(other.log.size() == 2);
}

// Both thumbs: two found fingers land in places 1 and 2; 0 and 3 stay
// without a verdict.
TEST_F(Router, ThumbsLandInTheMiddlePlaces) {
  FakeSlapToolsScript s = test::Script(64, 0, {Box(300, 400, 200, 300), Box(900, 420, 200, 300)});
  s.feedback = Feedback({0, 2}, 1, "move");
  Use(s);
  SetLivePosition(kBothThumbs);
  const auto frame = Frame(1200, 800);
  ASSERT_EQ(ProcessLiveFrame(70, 55, frame.data(), 1200, 800, 250), 0);
  // The corners come from BoxCorners: Box(300, 400, 200, 300) starts at 200,250 and Box(900, 420,
  // 200, 300) at 270 rows down from 800. The draw line carries contrast 64 in the two middle
  // places and 0 in the others.
  EXPECT_EQ(panel.log, (Log{"clear", "box 1200x800 from 200,250 verdict 0", "box 1200x800 from 800,270 verdict 2",
                            "message 1 move", "draw 1200x800 [0 64 64 0] presence 70"}));
  EXPECT_EQ(GetLiveFingerVerdicts(), (std::array<int, 4>{-1, 0, 2, -1}));
  EXPECT_EQ(tools[0], "segment 1200x800 dpi 250 preview");
}

// Fewer fingers than the position holds go by their column, unless the
// tools know their places in the hand; at most as many boxes as the
// position holds are kept.
TEST_F(Router, FingersGoByColumnAndExtraBoxesAreDropped) {
  struct Case {
    const char* what;
    int position;
    std::vector<FingerBox> boxes;
    std::vector<int> verdicts;
    std::array<int, 4> latest;
    int boxesDrawn;
    std::vector<int> places = {};  // known to the tools
    int joined = 0;
  };
  // In the 800-wide frame, the place is the centre's quarter: 150 goes to 0, while 650 and 700
  // both go to 3, so 700's verdict 2 replaces 650's 1. With five boxes only the first four are
  // kept and drawn. A thumb at 100 lies in the left half and takes place 1.
  const Case cases[] = {
      {"three of four",
       kRightFour,
       {Box(150, 300, 100, 200), Box(650, 300, 100, 200), Box(700, 300, 100, 200)},
       {0, 1, 2},
       {0, -1, -1, 2},
       3},
      {"five of four",
       kLeftFour,
       {Box(100, 300, 90, 200), Box(300, 300, 90, 200), Box(500, 300, 90, 200), Box(700, 300, 90, 200),
        Box(750, 300, 90, 200)},
       {1, 1, 0, 0, 2},
       {1, 1, 0, 0},
       4},
      {"one thumb on the left", kBothThumbs, {Box(100, 300, 90, 200)}, {2}, {-1, 2, -1, -1}, 1},
      // A hand closed into the left half: its middle and ring fingers in
      // prints left joined, its index and little finger in the first two
      // columns.
      {"two of four by their places",
       kRightFour,
       {Box(150, 300, 100, 200), Box(350, 300, 100, 200)},
       {0, 1},
       {0, -1, -1, 1},
       2,
       {0, 3},
       2},
  };
  for (const Case& c : cases) {
    FakeSlapToolsScript s = test::Script(40, 0, c.boxes);
    s.places = c.places;
    s.joined = c.joined;
    s.feedback = Feedback(c.verdicts, 0, "");
    Use(s);
    panel.log.clear();
    SetLivePosition(c.position);
    const auto frame = Frame(800, 600);
    ProcessLiveFrame(60, 50, frame.data(), 800, 600, 250);
    EXPECT_EQ(GetLiveFingerVerdicts(), c.latest) << c.what;
    // The feedback line carries " joined " only when the scripted joined count is nonzero.
    EXPECT_EQ(tools.back().find(" joined ") != std::string::npos, c.joined > 0) << c.what << ": " << tools.back();
    int drawn = 0;
    // The boxes drawn are counted as the panel lines starting with "box ".
    for (const std::string& l : panel.log) drawn += l.rfind("box ", 0) == 0;
    EXPECT_EQ(drawn, c.boxesDrawn) << c.what;
  }
}

// Single fingers: a small 250-dpi frame is never segmented; with quality it
// is one box over the whole frame whose contrast is the quality.
TEST_F(Router, SmallSingleFingerFramesAreOneBox) {
  struct Case {
    const char* what;
    int width, height, dpi, quality;
    bool segmented;
    std::string feedback;  // the tools' feedback line
    std::array<int, 4> latest;
  };
  // Quality 11 gives one box over the whole 799x600 frame, centred at 399,300 with contrast 11,
  // while quality 10 gives none. At 250 dpi a width of 800 is segmented but 799 is not; at 500 dpi
  // 1599 is not segmented.
  const Case cases[] = {
      {"250 dpi, 799 wide, quality 11",
       799,
       600,
       250,
       11,
       false,
       "feedback 799x600 at 6: (399,300 799x600 grey 100 contrast 11)",
       {1, -1, -1, -1}},
      {"250 dpi, quality 10", 799, 600, 250, 10, false, "feedback 799x600 at 6:", {-1, -1, -1, -1}},
      {"500 dpi, 1599 wide",
       1599,
       600,
       500,
       40,
       false,
       "feedback 1599x600 at 6: (799,300 1599x600 grey 100 contrast 40)",
       {1, -1, -1, -1}},
      {"250 dpi, 800 wide", 800, 600, 250, 40, true, "feedback 800x600 at 6:", {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    FakeSlapToolsScript s = test::Script(33, 0);
    s.feedback = Feedback({1}, 0, "");
    Use(s);
    panel.log.clear();
    SetLivePosition(kRightIndex);
    const auto frame = Frame(c.width, c.height);
    ProcessLiveFrame(60, c.quality, frame.data(), c.width, c.height, c.dpi);
    // The frame was segmented only if the first tool call logged "segment".
    const bool segmented = !tools.empty() && tools[0].rfind("segment", 0) == 0;
    EXPECT_EQ(segmented, c.segmented) << c.what;
    EXPECT_EQ(tools.back(), c.feedback) << c.what;
    EXPECT_EQ(GetLiveFingerVerdicts(), c.latest) << c.what;
    EXPECT_EQ(panel.log.front(), "clear") << c.what;
    EXPECT_EQ(panel.log.back().rfind("draw ", 0), 0u) << c.what;
  }
}

// Full-resolution slap frames are drawn as they are: no boxes, no guidance,
// and the latest verdicts stay.
TEST_F(Router, FullResolutionSlapsAreOnlyDrawn) {
  FakeSlapToolsScript s = test::Script(40, 0, {Box(300, 400, 200, 300), Box(900, 420, 200, 300)});
  s.feedback = Feedback({0, 1}, 0, "");
  Use(s);
  SetLivePosition(kBothThumbs);
  const auto preview = Frame(1200, 800);
  ProcessLiveFrame(60, 50, preview.data(), 1200, 800, 250);
  const auto before = GetLiveFingerVerdicts();
  panel.log.clear();
  tools.clear();
  // At 500 dpi a 1000-wide slap, and at 250 dpi a 1600-wide one, are only drawn, with quality 45
  // in all four places.
  for (int dpi : {500, 250}) {
    SetLivePosition(dpi == 500 ? kRightFour : kLeftFour);
    const int width = dpi == 500 ? 1000 : 1600;
    const auto frame = Frame(width, 1000);
    ProcessLiveFrame(70, 45, frame.data(), width, 1000, dpi);
  }
  EXPECT_EQ(panel.log, (Log{"draw 1000x1000 [45 45 45 45] presence 70", "draw 1600x1000 [45 45 45 45] presence 70"}));
  EXPECT_TRUE(tools.empty());
  EXPECT_EQ(GetLiveFingerVerdicts(), before);
}

// A frame larger than the segmentation's maps is skipped whole.
TEST_F(Router, FramesTooLargeForTheMapsAreSkipped) {
  SetLivePosition(kRightIndex);
  // Grey 100 throughout: the 1560x1000 frame reaches the panel.
  std::vector<uint8_t> frame(size_t(1560) * 1000, 100);
  ProcessLiveFrame(60, 50, frame.data(), 1560, 1000, 250);  // 192 x 122 blocks = 23,424: routed
  EXPECT_FALSE(panel.log.empty());
  panel.log.clear();
  tools.clear();
  std::vector<uint8_t> tall(size_t(1560) * 1600, 100);
  ProcessLiveFrame(60, 50, tall.data(), 1560, 1600, 250);  // 192 x 197 blocks = 37,824
  // The 1560x1600 frame is dropped before any tool or panel call: no clear, no box, no draw.
  EXPECT_TRUE(panel.log.empty());
  EXPECT_TRUE(tools.empty());
}

}  // namespace
}  // namespace tg::enrollment
