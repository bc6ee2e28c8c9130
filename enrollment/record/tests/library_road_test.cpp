// The enrolment library as an application loads it (libQORVI_AFIS.so beside
// libqorvi.so): a caller's image is judged by the library's own tools,
// installed at load, and the subject's transaction is written from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QORVI_AFIS.h"
#include "qorvi.h"
#include "record_reader.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/wsq/wsq.hpp"

namespace {

TEST(EnrollmentLibrary, CallersImageIsJudgedAndExported) {
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  tg::sim::FingerParams fp;
  fp.seed = 11;
  tg::sim::ImpressionParams imp;
  imp.width = 400;
  imp.height = 500;
  const tg::GreyImage finger = tg::sim::Print_Render(tg::sim::Finger_Create(fp), imp).image;
  QorviBuffer buffer{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(finger.pixels.data(), finger.width, finger.height, &buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_ResetImageBuffers(), 0);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(12, &buffer, 0), 0);  // rolled right middle, quality to measure
  Qorvi_Mem_DeleteBuffer(&buffer);
  int state = 0, quality = 0;
  ASSERT_EQ(Qorvi_AFIS_GetFingerprintImage(12, &state, &quality, nullptr), 0);
  EXPECT_EQ(state, 1);
  EXPECT_GT(quality, 0) << "measured by the library's contrast analyser";

  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / ("library_road_" + std::to_string(::getpid()) + ".an2")).string();
  Qorvi_Subject_ResetRecord();
  ASSERT_EQ(Qorvi_Subject_SetName("ROSSI", "MARIO"), 0);
  ASSERT_EQ(Qorvi_Subject_ExportITL2007(path.c_str(), "DAI", "ORI", 0.75f), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  const auto read = tg::an2k::testing::RecordReader_Transaction(bytes);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.records[1].Text(30), "MARIO/ROSSI");
  const auto& type4 = read.records[2];
  EXPECT_EQ(type4.fgp[0], 3);
  EXPECT_EQ(type4.gca, 1);
  tg::wsq::DecodedImage decoded;
  ASSERT_EQ(tg::wsq::Wsq_Decode(type4.data, decoded), tg::wsq::Status::Ok);
  EXPECT_EQ(decoded.width, finger.width);
  EXPECT_EQ(decoded.height, finger.height);
  Qorvi_AFIS_ResetImageBuffers();
  Qorvi_End();
}

}  // namespace
