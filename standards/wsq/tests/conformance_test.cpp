// Conformance on NIST's WSQ reference set: our decoder reproduces NIST's
// reference decodes from NIST's reference streams pixel for pixel, and our
// encoder's streams match the reference streams in size and decode to nearly
// the same images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::wsq {
namespace {

const std::string kReference = std::string(TG_TESTDATA_DIR) + "/wsq-reference";
const char* const kImages[] = {"a001", "b124", "cmp00003", "cmp00009", "sample_01"};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

GreyImage ToGrey(const DecodedImage& d) {
  GreyImage g(d.width, d.height);
  g.pixels = d.pixels;
  return g;
}

class Reference : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kReference)) GTEST_SKIP() << "WSQ reference data not found at " << kReference;
  }
};

// Every reference stream, including the one with other filters.
TEST_P(Reference, DecoderReproducesReferenceDecode) {
  const std::string name = GetParam();
  const std::vector<uint8_t> stream = ReadFile(kReference + "/wsq" + name + ".wsq");
  GreyImage expected;
  ASSERT_TRUE(Pgm_Read(kReference + "/decoded" + name + ".pgm", expected));
  DecodedImage decoded;
  ASSERT_EQ(Wsq_Decode(stream, decoded), Status::Ok);
  ASSERT_EQ(decoded.width, expected.width);
  ASSERT_EQ(decoded.height, expected.height);
  size_t differing = 0;
  for (size_t i = 0; i < expected.pixels.size(); ++i) differing += decoded.pixels[i] != expected.pixels[i];
  EXPECT_EQ(differing, 0u);
}

std::vector<std::string> ReferenceStreams() {
  std::vector<std::string> names;
  for (const char* rate : {"75/", "225/"})
    for (const char* image : kImages) names.push_back(std::string(rate) + image);
  names.push_back("-odd-filters/cmp00009");
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string s;
  for (char c : info.param) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Streams, Reference, ::testing::ValuesIn(ReferenceStreams()), TestName);

struct EncodeCase {
  const char* image;
  float rate;
  const char* folder;
};

// GoogleTest names every case by printing its parameter; without this it
// would print the struct's bytes, padding included.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.image << " at " << c.rate << " bpp"; }

class ReferenceEncode : public ::testing::TestWithParam<EncodeCase> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kReference)) GTEST_SKIP() << "WSQ reference data not found at " << kReference;
  }
};

TEST_P(ReferenceEncode, SizeAndDecodeMatchReference) {
  const EncodeCase c = GetParam();
  GreyImage input, referenceDecode;
  ASSERT_TRUE(Pgm_Read(kReference + "/input/" + c.image + ".pgm", input));
  ASSERT_TRUE(Pgm_Read(kReference + "/decoded" + c.folder + "/" + c.image + ".pgm", referenceDecode));
  const size_t referenceSize = ReadFile(kReference + "/wsq" + c.folder + "/" + c.image + ".wsq").size();
  std::vector<uint8_t> stream;
  ASSERT_EQ(Wsq_Encode(input.pixels.data(), input.width, input.height, c.rate, nullptr, stream), Status::Ok);
  const double sizeRatio = double(stream.size()) / double(referenceSize);
  EXPECT_NEAR(sizeRatio, 1.0, 0.01) << stream.size() << " bytes against " << referenceSize;
  DecodedImage decoded;
  ASSERT_EQ(Wsq_Decode(stream, decoded), Status::Ok);
  const double psnr = Image_Psnr(ToGrey(decoded), referenceDecode);
  EXPECT_GE(psnr, 70.0);
  RecordProperty("size_ratio", std::to_string(sizeRatio));
  RecordProperty("psnr", std::to_string(psnr));
}

std::vector<EncodeCase> EncodeCases() {
  std::vector<EncodeCase> cases;
  for (const char* image : kImages) {
    cases.push_back({image, 0.75f, "75"});
    cases.push_back({image, 2.25f, "225"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, ReferenceEncode, ::testing::ValuesIn(EncodeCases()),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) {
                           return std::string(info.param.image) + "_" + info.param.folder;
                         });

}  // namespace
}  // namespace tg::wsq
