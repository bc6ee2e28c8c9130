// The quality calls bound to the real image tools, which lie beside this
// program; the NFIQ module is a stand-in placed in private folders and
// chosen through the image tools' own folder setting. Without the module the
// NFIQ call answers NIST's NFIQ 1 class on the 0-100 scale: checked on the
// FVC prints of the test data against the classes NIST's own NFIQ 1 gives.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fvc_prints.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/sdk/current_image/current_image.hpp"
#include "tg/sdk/frame/current_image_view.hpp"
#include "tg/sdk/quality/quality_calls.hpp"
#include "tg/sim/nfiq_module_folder.hpp"

namespace tg::sdk::test {
namespace {

using sim::NfiqModuleLog;
using sim::NfiqPlaceModule;
using sim::NfiqTempFolder;

class QualityBound : public SdkSession {
 protected:
  void SetUp() override {
    SdkSession::SetUp();
    // The same file the SDK loads, so the same library and NFIQ state.
    void* tools = dlopen(TG_QUALITY_TOOLS_COPY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(tools, nullptr) << dlerror();
    setFolder = reinterpret_cast<int (*)(const char*)>(dlsym(tools, "Qorvi_ImageTool_NFIQ_SetFolder"));
    ASSERT_NE(setFolder, nullptr);
  }
  // The pattern image: its top-left pixel is 0, and its bottom row starts
  // with another value, so the module's log tells which row came first.
  void Load(int width, int height) {
    GreyImage image(width, height);
    image.pixels = PatternImage(width, height);
    Load(image);
  }
  // Makes the image the current image (one the engine rejects stays current).
  static void Load(const GreyImage& image) {
    const int status = LoadImage(image);
    ASSERT_TRUE(status == QORVI_OK || status == QORVI_IMAGE_REJECTED) << status;
  }
  // The module unavailable: the NFIQ call answers NFIQ 1.
  void WithoutModule() { ASSERT_EQ(setFolder(temp.Sub("none").c_str()), QORVI_IMAGE_TOOLS_UNAVAILABLE); }
  // A module folder; without the companion library the module is unavailable.
  std::string Module(const std::string& name, const std::string& control, bool usable = true) {
    const std::string folder = temp.Sub(name);
    EXPECT_TRUE(NfiqPlaceModule(folder, TG_NFIQ_MODULE, TG_NFIQ_COMPANION, control));
    if (!usable) std::remove((folder + "libNfiq2Api.so").c_str());
    return folder;
  }
  int OwnPadScore() { return Pad_Score(*CurrentImage_Get()->context, 0); }

  int (*setFolder)(const char*) = nullptr;
  NfiqTempFolder temp;
};

TEST_F(QualityBound, LevelOneWithoutTheModule) {
  const std::string folder = Module("unusable", "pad_score 100\n", false);
  ASSERT_EQ(setFolder(folder.c_str()), QORVI_IMAGE_TOOLS_UNAVAILABLE);
  int score = -1, version = -1;
  // The blank image of a new session has no resolution to convert from.
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_PROCESSING_FAILED);
  ScopedBuffer none;
  float quality = 0;
  Qorvi_Fing_LoadFromMemory(&none, &quality);  // forgets the current image
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_NO_IMAGE);
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_NO_IMAGE);
  EXPECT_EQ(version, 1);  // the level, also without an image
  Load(500, 500);
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(score, 30);  // the NFIQ 1 fallback: NIST's NFIQ 1 rates the stripes class 2
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK);
  EXPECT_EQ(score, OwnPadScore());
  // The external scorer is never asked at level 1.
  EXPECT_TRUE(NfiqModuleLog(folder).empty());
}

TEST_F(QualityBound, ModuleAnswersAtLevelTwo) {
  WithoutModule();
  Load(500, 500);
  int score = -1, version = -1;
  ASSERT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  EXPECT_EQ(version, 1);
  // Setting the folder is seen by the SDK at its next call.
  const std::string folder = Module("working", "version 2\nscore 42\npad_score 99\n");
  ASSERT_EQ(setFolder(folder.c_str()), 0);
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(score, 42);
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK);
  EXPECT_EQ(score, 99);
  const std::vector<std::string> log = NfiqModuleLog(folder);
  ASSERT_EQ(log.size(), 3u);
  // Both get the image top row first (its bottom row starts with 87).
  EXPECT_EQ(log[1], "nfiq 500x500 0");
  EXPECT_EQ(log[2], "pad 500x500 500 0");
}

TEST_F(QualityBound, NfiqOf569ImageTakenOnIts500Form) {
  const std::string folder = Module("working", "version 2\n");
  ASSERT_EQ(setFolder(folder.c_str()), 0);
  Load(568, 568);
  int score = -1, version = -1;
  ASSERT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  const std::vector<std::string> log = NfiqModuleLog(folder);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "nfiq 500x500 0");
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK);
  EXPECT_EQ(NfiqModuleLog(folder).back(), "pad 568x568 569 0");  // at its own resolution, top row first
}

TEST_F(QualityBound, ModuleFailures) {
  const std::string folder = Module("failing", "version 3\nnfiq 1\nscore 70\npad 2\npad_score 100\n");
  ASSERT_EQ(setFolder(folder.c_str()), 0);
  Load(500, 500);
  int score = -1, version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_PROCESSING_FAILED);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(version, 3);
  // A failing external scorer gives no score: the SDK's own measures alone
  // would read a suspect print as live.
  score = -1;
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_PROCESSING_FAILED);
  EXPECT_EQ(score, 0);
}

// The level tells what is available whatever becomes of the image: the
// blank image of a new session has no resolution to convert from, and a
// forgotten image is none at all.
TEST_F(QualityBound, TheLevelIsReportedWhenTheImageFails) {
  const std::string folder = Module("working", "version 2\n");
  ASSERT_EQ(setFolder(folder.c_str()), 0);
  int score = -1, version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_PROCESSING_FAILED);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(score, 0);
  ScopedBuffer none;
  float quality = 0;
  Qorvi_Fing_LoadFromMemory(&none, &quality);
  version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_NO_IMAGE);
  EXPECT_EQ(version, 2);
  // The module never saw an image.
  EXPECT_EQ(NfiqModuleLog(folder).size(), 1u);
}

// Bound or not, the quality calls need a session, as every other call.
TEST_F(QualityBound, NoSessionNoQuality) {
  Load(500, 500);
  int score = -1, version = -1;
  ASSERT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  score = version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_NOT_INITIALISED);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(version, 0);
  score = -1;
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_NOT_INITIALISED);
  EXPECT_EQ(score, 0);
}

GreyImage Page(int width, int height, uint8_t grey = 255) { return GreyImage(width, height, grey); }

// A print in the middle of a white page.
GreyImage OnPage(const GreyImage& print, int width, int height) {
  GreyImage page = Page(width, height);
  const int left = (width - print.width) / 2, top = (height - print.height) / 2;
  for (int y = 0; y < print.height; ++y) std::copy(print.Row(y), print.Row(y) + print.width, page.Row(top + y) + left);
  return page;
}

// Without the module the tools rate NFIQ 1 on their block maps, which hold
// 37,600 blocks of 8 x 8 pixels inside a border of 12 (a 500 dpi square of
// 1568 pixels, not one of 1576): a larger image is not rated, and a score
// of 0 would read as a rating.
TEST_F(QualityBound, AnImageTooLargeForTheToolsHasNoNfiq) {
  const FvcPrint fvc{0, 0, 1};
  GreyImage print;
  if (!FvcRead(fvc, print)) GTEST_SKIP() << "no test data";
  WithoutModule();
  const struct {
    int width, height, status;
  } cases[] = {{1568, 1568, QORVI_OK}, {1576, 1576, QORVI_PROCESSING_FAILED}, {1700, 1500, QORVI_PROCESSING_FAILED}};
  for (const auto& c : cases) {
    Load(OnPage(print, c.width, c.height));
    int score = -1, version = -1;
    EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), c.status) << c.width << " x " << c.height;
    EXPECT_EQ(version, 1);
    if (c.status != QORVI_OK) {
      EXPECT_EQ(score, 0) << c.width << " x " << c.height;
    }
  }
}

// An image whose size names no resolution is kept, unanalysed: it has no
// presentation-attack score of its own, and none of the image before it.
TEST_F(QualityBound, AnImageKeptUnanalysedHasNoPadScore) {
  const FvcPrint fvc{1, 3, 2};
  GreyImage print;
  if (!FvcRead(fvc, print)) GTEST_SKIP() << "no test data";
  GreyImage nist;
  const bool withNist = Pgm_Read(std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/b124.pgm", nist);
  std::vector<std::pair<const char*, GreyImage>> unanalysed = {{"white 201 x 300", Page(201, 300)},
                                                               {"grey 1001 x 700", Page(1001, 700, 128)}};
  if (withNist) unanalysed.emplace_back("NIST b124, 1535 x 984", nist);
  const std::pair<const char*, GreyImage> before[] = {
      {"an FVC print", print}, {"a synthetic print", Impress(5, 1).image}, {"a dark page", Page(400, 560, 20)}};
  int score = -1;
  // The blank image of a new session is not analysed either.
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_IMAGE_UNUSABLE);
  EXPECT_EQ(score, 0);
  for (const auto& [pageName, page] : unanalysed) {
    for (const auto& [beforeName, image] : before) {
      Load(image);
      ASSERT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK) << beforeName;
      EXPECT_EQ(score, OwnPadScore()) << beforeName;
      EXPECT_EQ(LoadImage(page), QORVI_IMAGE_UNUSABLE) << pageName;
      score = -1;
      EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_IMAGE_UNUSABLE) << pageName << " after " << beforeName;
      EXPECT_EQ(score, 0) << pageName << " after " << beforeName;
    }
  }
}

// The score of an NFIQ 1 class: 1-5 give 50, 30, 20, 10, 0.
int ScoreOfClass(int nfiqClass) {
  constexpr int kScores[] = {50, 30, 20, 10, 0};
  return kScores[nfiqClass - 1];
}

GreyImage UpsideDown(const GreyImage& image) {
  GreyImage flipped(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    std::copy(image.Row(y), image.Row(y) + image.width, flipped.Row(image.height - 1 - y));
  return flipped;
}

// An asymmetric print: NIST's NFIQ 1 rates it class 2 upright and class 1
// upside down, so the score shows which way up NFIQ saw it.
TEST_F(QualityBound, Nfiq1RatesThePrintUpright) {
  const FvcPrint print{0, 4, 2};  // fvc2002-DB1_B/105_2
  GreyImage image;
  if (!FvcRead(print, image)) GTEST_SKIP() << "no test data";
  WithoutModule();
  struct Case {
    const char* name;
    GreyImage image;
    int nistClass;
  } cases[] = {{"upright", image, 2}, {"upside down", UpsideDown(image), 1}};
  for (const Case& c : cases) {
    Load(c.image);
    int score = -1;
    ASSERT_EQ(Qorvi_Fing_GetNFIQ(&score, nullptr), QORVI_OK) << c.name;
    EXPECT_EQ(score, ScoreOfClass(c.nistClass)) << c.name;
  }
}

// Every FVC print, loaded as a user loads it (its size makes it 500 ppi) and
// rated without the module, gets the score of NIST's class. Sanitizer
// builds, where NFIQ 1 takes most of the time, rate one impression of each
// finger.
#ifdef TG_SDK_SANITIZED
constexpr int kRatedImpressions = 1;
#else
constexpr int kRatedImpressions = kFvcImpressions;
#endif

TEST_F(QualityBound, FvcPrintsGetTheScoreOfNistsClass) {
  if (!FvcAvailable()) GTEST_SKIP() << "no test data";
  WithoutModule();
  int agreeing = 0, total = 0;
  std::string firstDiffering;
  for (int set = 0; set < kFvcSets; ++set)
    for (int finger = 0; finger < kFvcFingers; ++finger)
      for (int impression = 1; impression <= kRatedImpressions; ++impression) {
        const FvcPrint print{set, finger, impression};
        GreyImage image;
        ASSERT_TRUE(FvcRead(print, image)) << FvcName(print);
        const int nistClass = FvcNistClass(print);
        ASSERT_TRUE(nistClass >= 1 && nistClass <= 5) << FvcName(print) << ": no class in classes.csv";
        Load(image);
        int score = -1;
        ASSERT_EQ(Qorvi_Fing_GetNFIQ(&score, nullptr), QORVI_OK) << FvcName(print);
        ++total;
        if (score == ScoreOfClass(nistClass))
          ++agreeing;
        else if (firstDiffering.empty())
          firstDiffering = FvcName(print) + ": score " + std::to_string(score) + ", NIST's class " +
                           std::to_string(nistClass) + " scores " + std::to_string(ScoreOfClass(nistClass));
      }
  std::printf("the score of NIST's class: %d of %d prints\n", agreeing, total);
  EXPECT_EQ(agreeing, total) << "first differing: " << firstDiffering;
}

}  // namespace
}  // namespace tg::sdk::test
