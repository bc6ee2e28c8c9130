// The simulated build's library folder as a host application meets it: this
// program links libqorvi.so only, and its run path names sim/lib alone. The
// match-on-board commands go through the real libqorviscan.so there, which
// supports none of them; the quality calls load libQorviImageTools.so from
// beside libqorvi.so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"

namespace {

namespace fs = std::filesystem;

const tg::sim::SimScannerControls& Sim() {
  static const tg::sim::SimScannerControls controls =
      tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

// The folder libqorvi.so was loaded from.
std::string SdkFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&Qorvi_Init), &info) || !info.dli_fname) return {};
  return fs::path(info.dli_fname).parent_path().string();
}

struct SimFolderRoad : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(SdkFolder().find("/sim/lib"), std::string::npos) << "libqorvi.so of the simulated build: " << SdkFolder();
    ASSERT_NE(Sim().reset, nullptr) << "the simulated driver beside libqorvi.so: " << Sim().path;
    ASSERT_EQ(Sim().reset(), SIMSCANNER_OK);
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  }
  void TearDown() override { Qorvi_End(); }
};

TEST_F(SimFolderRoad, HoldsEveryDeliverableAHostLoads) {
  for (const char* name : {"libqorvi.so", "libqorviscan.so", "libvantydll_64.so", "libvanty_legacy_64.so",
                           "libQorviImageTools.so", "libQORVI_AFIS.so"}) {
    EXPECT_TRUE(fs::exists(SdkFolder() + "/" + name)) << name;
  }
}

// The main commands pass the SDK's checks, reach the acquisition library
// inside its bracket and come back with its answer, 124; the scalar outputs
// are written all the same and the host files are not.
TEST_F(SimFolderRoad, MatchOnBoardCommandsAnswerNotSupported) {
  EXPECT_EQ(Qorvi_MOB_CreateModel(), QORVI_NO_MEMORY) << "before Qorvi_MOB_Init";
  ASSERT_EQ(Qorvi_MOB_Init(), QORVI_OK);
  const fs::path folder = fs::temp_directory_path() / ("tg_sim_mob_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string modelFile = (folder / "model.bin").string();
  const std::string imageFile = (folder / "image.tif").string();

  char version[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  int size = -1, result = -1, length = -1, width = -1, height = -1, infoLength = -1;
  float value = -1.0f, score = -1.0f;
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<uint8_t> model(300, 0x5A);
  const std::vector<uint8_t> image(64 * 48, 0x80);
  std::vector<uint8_t> replyImage(QORVI_MOB_TRANSFER_BYTES), replyModel(15000);
  int out1 = -1, out2 = -1;
  uint8_t record[36] = {};
  struct Command {
    const char* what;
    int status;
  };
  const Command commands[] = {
      {"CoreVersion", Qorvi_MOB_CoreVersion(version)},
      {"SetOperatingMode", Qorvi_MOB_SetOperatingMode(1, 2)},
      {"SetSessionKey", Qorvi_MOB_SetSessionKey(key)},
      {"CreateModel", Qorvi_MOB_CreateModel()},
      {"GetMaxModelSize", Qorvi_MOB_GetMaxModelSize(&size)},
      {"LoadFingerprintFromFile", Qorvi_MOB_LoadFingerprintFromFile("finger.raw", &value)},
      {"LoadModelFromFile", Qorvi_MOB_LoadModelFromFile("model.bin")},
      {"LoadFingerprintFromHost", Qorvi_MOB_LoadFingerprintFromHost(image.data(), 64, 48, nullptr, &value)},
      {"LoadModelFromHost", Qorvi_MOB_LoadModelFromHost(model.data(), int(model.size()), nullptr)},
      {"SaveModelToFile", Qorvi_MOB_SaveModelToFile("model.bin", 1, &result)},
      {"SaveFingerprintToHost", Qorvi_MOB_SaveFingerprintToHost(replyImage.data(), &width, &height, imageFile.c_str())},
      {"SaveModelToHost", Qorvi_MOB_SaveModelToHost(replyModel.data(), &length, modelFile.c_str())},
      {"Matching", Qorvi_MOB_Matching(0.5f, &score)},
      {"StorageSendInfoToHost", Qorvi_MOB_StorageSendInfoToHost(0, nullptr, &infoLength)},
      {"StorageInitialize", Qorvi_MOB_StorageInitialize()},
      {"StorageDeleteFile", Qorvi_MOB_StorageDeleteFile("model.bin")},
      {"EnrollmentStart", Qorvi_H_MOB_EnrollmentStart(1, "user", &out1, &out2, record)},
      {"EnrollmentModify", Qorvi_H_MOB_EnrollmentModify(1, 2, 3, &out1, &out2, record)},
      {"EnrollmentEnd", Qorvi_H_MOB_EnrollmentEnd()},
  };
  for (const Command& c : commands) EXPECT_EQ(c.status, QORVI_NOT_SUPPORTED) << c.what;

  EXPECT_EQ(size, 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(score, 0.0f);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_FALSE(fs::exists(modelFile));
  EXPECT_FALSE(fs::exists(imageFile));
  EXPECT_EQ(Qorvi_MOB_StorageSendInfoToHost(1, nullptr, &infoLength), QORVI_NOT_SUPPORTED) << "a selector refused";
  EXPECT_EQ(Qorvi_MOB_Matching(1e30f, &score), QORVI_INVALID_PARAMETER) << "refused before the scanner";
  EXPECT_EQ(Qorvi_MOB_End(), QORVI_OK);
  fs::remove_all(folder);

  // The scanner is still there for the SDK's own calls.
  int count = 0;
  EXPECT_EQ(Qorvi_Dev_Enumerate(&count), QORVI_OK);
  EXPECT_EQ(count, 1);
}

// NFIQ and the presentation-attack score of a captured finger, from the
// image tools beside libqorvi.so (NFIQ 1 of the tools alone: level 1).
TEST_F(SimFolderRoad, QualityCallsFindTheImageTools) {
  ASSERT_EQ(Sim().setGeneratedImage(4, 1), SIMSCANNER_OK);
  ASSERT_EQ(Sim().setFinger(1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 60.0f, 0.3f), QORVI_OK);
  int score = -1, version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_OK);
  EXPECT_EQ(version, 1);
  EXPECT_GE(score, 0);
  EXPECT_LE(score, 100);
  int pad = -1;
  EXPECT_EQ(Qorvi_Fing_GetPAD(&pad), QORVI_OK);
  EXPECT_GE(pad, 0);
  EXPECT_LE(pad, 100);
  const std::string tools = SdkFolder() + "/libQorviImageTools.so";
  EXPECT_NE(dlopen(tools.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded from " << tools;
}

}  // namespace
