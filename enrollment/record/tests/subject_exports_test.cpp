// The Qorvi_Subject_* exports: the record kept between calls, the statuses
// of refused values, and the transaction written from the library's store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QORVI_AFIS.h"
#include "record_reader.hpp"
#include "tg/enrollment/afis_module.hpp"

namespace tg::enrollment {
namespace {

namespace fs = std::filesystem;

class SubjectExports : public ::testing::Test {
 protected:
  void SetUp() override {
    Qorvi_Subject_ResetRecord();
    Afis_Store().StoreReset();
    path_ = (fs::path(::testing::TempDir()) / ("subject_exports_" + std::to_string(::getpid()) + ".an2")).string();
  }
  void TearDown() override { fs::remove(path_); }

  an2k::testing::ReadResult Export(float rate = -1.0f) {
    EXPECT_EQ(Qorvi_Subject_ExportITL2007(path_.c_str(), "DAI", "ORI", rate), 0);
    std::ifstream in(path_, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto read = an2k::testing::RecordReader_Transaction(bytes);
    EXPECT_TRUE(read.ok) << read.error;
    return read;
  }

  std::string path_;
};

TEST_F(SubjectExports, SettersAndRefusals) {
  EXPECT_EQ(Qorvi_Subject_SetHeight(175), 0);
  EXPECT_EQ(Qorvi_Subject_SetName("ROSSI", "MARIO"), 0);
  EXPECT_EQ(Qorvi_Subject_SetGenericField(100, "X"), 18);
  EXPECT_EQ(Qorvi_Subject_SetGenericField(-1, "X"), 18);
  EXPECT_EQ(Qorvi_Subject_SetAddress(nullptr), 18);
  EXPECT_EQ(Qorvi_Subject_SetHair("B\x1D"), 18);
  EXPECT_EQ(Qorvi_Subject_SetBirth(1, 13, 1990, "", "", "", ""), 18);
  EXPECT_EQ(Qorvi_Subject_SetBirth(31, 2, 1990, "", "", "", ""), 18);
  EXPECT_EQ(Qorvi_Subject_SetBirth(29, 2, 2023, "", "", "", ""), 18);
  const auto read = Export();
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].Text(41), "M175");
  EXPECT_EQ(read.records[1].Text(30), "MARIO/ROSSI");
  EXPECT_EQ(read.records[1].Text(43), "<missing>");

  Qorvi_Subject_ResetRecord();
  const auto reset = Export();
  EXPECT_EQ(reset.records[1].Text(30), "<missing>");
  EXPECT_EQ(reset.records[1].Text(41), "<missing>");
  EXPECT_EQ(reset.records[1].Text(3), "0400");
  EXPECT_EQ(Qorvi_Subject_ExportITL2007(nullptr, "D", "O", -1.0f), 18);
  EXPECT_EQ(Qorvi_Subject_ExportITL2007(path_.c_str(), nullptr, "O", -1.0f), 18);
}

// Texts the setters take but which leave their fields out when empty, and
// the agency identifiers the export takes (at least one printable ASCII
// character each).
TEST_F(SubjectExports, EmptyTextsAndAgencyLimits) {
  EXPECT_EQ(Qorvi_Subject_SetAddress(""), 0);
  EXPECT_EQ(Qorvi_Subject_SetHair(""), 0);
  EXPECT_EQ(Qorvi_Subject_SetOccupation("CLERK"), 0);
  const auto read = Export();
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].Text(32), "<missing>");
  EXPECT_EQ(read.records[1].Text(43), "<missing>");
  EXPECT_EQ(read.records[1].Text(49), "CLERK");

  struct Case {
    const char* dai;
    const char* ori;
    int status;
  };
  for (const Case& c : {Case{" ", "~", 0}, Case{"NY0303000", "WVFBI0000", 0}, Case{"", "O", 18}, Case{"D", "", 18},
                        Case{"D\tA", "O", 18}, Case{"D", "O\x7F", 18}, Case{"D\xC3\xA9", "O", 18}}) {
    EXPECT_EQ(Qorvi_Subject_ExportITL2007(path_.c_str(), c.dai, c.ori, -1.0f), c.status) << c.dai << " " << c.ori;
  }
}

TEST_F(SubjectExports, ImagesComeFromTheStore) {
  std::vector<uint8_t> pixels(size_t(120) * 130);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 31 + i / 120);
  ASSERT_EQ(Afis_Store().StorePutOther(kRightThumb, pixels.data(), 120, 130, 60, 50), 0);  // rolled right thumb
  const auto read = Export(0.75f);
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.records[2].fgp[0], 1);
  EXPECT_EQ(read.records[2].imp, 1);
  EXPECT_EQ(read.records[2].hll, 120);
  EXPECT_EQ(read.records[2].vll, 130);
  EXPECT_EQ(read.records[2].gca, 1);
}

}  // namespace
}  // namespace tg::enrollment
