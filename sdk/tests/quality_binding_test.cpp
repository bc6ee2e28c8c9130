// The quality calls bound to the real image tools, which lie beside this
// program; the NFIQ module is a stand-in placed in private folders and
// chosen through the image tools' own folder setting.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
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
  // The pattern image; upside down, NFIQ (handed the current image bottom
  // row first) sees the pattern itself.
  void Load(int width, int height, bool upsideDown = false) {
    std::vector<uint8_t> image = PatternImage(width, height);
    if (upsideDown)
      for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(image.begin() + ptrdiff_t(y) * width, image.begin() + ptrdiff_t(y + 1) * width,
                         image.begin() + ptrdiff_t(height - 1 - y) * width);
    NewBuffer buf;
    ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), width, height, &buf), QORVI_OK);
    float quality = 0;
    const int status = Qorvi_Fing_LoadFromMemory(&buf, &quality);
    ASSERT_TRUE(status == QORVI_OK || status == QORVI_IMAGE_REJECTED) << status;
  }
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
  EXPECT_EQ(version, 0);  // set before the image is looked for
  Load(500, 500, true);
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(score, 30);  // the NFIQ 1 fallback: NIST's NFIQ 1 rates the stripes class 2
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK);
  EXPECT_EQ(score, OwnPadScore());
  // The external scorer is never asked at level 1.
  EXPECT_TRUE(NfiqModuleLog(folder).empty());
}

TEST_F(QualityBound, ModuleAnswersAtLevelTwo) {
  ASSERT_EQ(setFolder(temp.Sub("none").c_str()), QORVI_IMAGE_TOOLS_UNAVAILABLE);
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
  EXPECT_EQ(log[1].rfind("nfiq 500x500 ", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "pad 500x500 500");
}

TEST_F(QualityBound, NfiqOf569ImageTakenOnIts500Form) {
  const std::string folder = Module("working", "version 2\n");
  ASSERT_EQ(setFolder(folder.c_str()), 0);
  Load(568, 568);
  int score = -1, version = -1;
  ASSERT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  const std::vector<std::string> log = NfiqModuleLog(folder);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind("nfiq 500x500 ", 0), 0u) << log[1];
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK);
  EXPECT_EQ(NfiqModuleLog(folder).back(), "pad 568x568 569");  // as stored
}

TEST_F(QualityBound, ModuleFailures) {
  const std::string folder = Module("failing", "version 3\nnfiq 1\nscore 70\npad 2\npad_score 100\n");
  ASSERT_EQ(setFolder(folder.c_str()), 0);
  Load(500, 500);
  int score = -1, version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_PROCESSING_FAILED);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(version, 3);
  // A failing external scorer adds nothing and is not reported.
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_OK);
  EXPECT_EQ(score, OwnPadScore());
}

}  // namespace
}  // namespace tg::sdk::test
