/*
 * Tests the SDK's current image, the one finger image a session keeps in Sdk_State().current.
 * Loads from raw arrays or WSQ streams fill it; Qorvi_Fing_SaveToMemory, Qorvi_Fing_SaveToWSQ and
 * Qorvih_Fing_SaveToMemoryNative read it back. The tests cover argument and size checks, rows kept
 * bottom-first inside and top-first outside, conversion to the resolution a kind selects, and the
 * rotation setting. They also cover the acquisition port, which for grabbed images delivers a
 * frame again instead of converting in software. The fixture's Context() reads the stored state
 * directly, so each test can compare what the public calls report with what was kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/sdk/current_image/current_image.hpp"
#include "tg/sdk/current_image/current_image_wsq.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/current_image_view.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::sdk::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixture on SdkSession. Load pushes a generated pattern through the public load call, Save wraps
// the save call, and Context exposes the session's stored image for direct checks.
class CurrentImage : public SdkSession {
 protected:
  // Makes a pattern image of this size the current image; the analysis
  // decides between accepted (0) and rejected (6), both keep the image.
  void Load(int width, int height, float* qualityOut = nullptr) {
    // PatternImage is deterministic: later tests rebuild the same pattern and compare saved bytes
    // against it.
    const Bytes image = PatternImage(width, height);
    NewBuffer buf;
    ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), width, height, &buf), QORVI_OK);
    float quality = -1;
    const int status = Qorvi_Fing_LoadFromMemory(&buf, &quality);
    // A pattern is no fingerprint, so the analysis may reject it. Both outcomes keep the image
    // current, so later saves in the same test still have something to read.
    ASSERT_TRUE(status == QORVI_OK || status == QORVI_IMAGE_REJECTED) << status;
    if (status == QORVI_IMAGE_REJECTED) {
      // A rejected load always reports quality zero rather than leaving the caller's value
      // untouched.
      EXPECT_EQ(quality, 0.0f);
    }
    if (qualityOut) *qualityOut = quality;
  }
  // Returns an empty vector on any failure, so callers check *status; *out keeps the width, height
  // and kind the call wrote.
  Bytes Save(int kind, int* dpi, int* status, QorviBuffer* out) {
    *status = Qorvi_Fing_SaveToMemory(out, kind, dpi);
    return *status == QORVI_OK ? BufferBytes(*out) : Bytes();
  }
  // A live reference: every later load or save in the same test changes what it shows.
  const analysis::FingerWorkContext& Context() { return Sdk_State().current; }
};

TEST_F(CurrentImage, LoadArguments) {
  ScopedBuffer buf;
  float quality = 0;
  const Bytes image = PatternImage(296, 560);
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(nullptr, &quality), QORVI_INVALID_PARAMETER);
  // A ScopedBuffer that never went through Qorvi_Mem_NewBuffer has no storage and is refused. Even
  // this refused call drops the earlier image, which the next check relies on.
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_INVALID_PARAMETER) << "no storage";
  EXPECT_EQ(Context().imageValid, 0u) << "the earlier image is forgotten first";
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), 296, 560, &buf), QORVI_OK);
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, nullptr), QORVI_INVALID_PARAMETER);
  // One byte short of 296 × 560 = 165760 is enough to refuse the buffer.
  buf->length = 296 * 560 - 1;
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_INVALID_PARAMETER) << "shorter than the image";
  buf->length = 296 * 560;
  // A zero height is refused even though the length still covers the earlier size.
  buf->height = 0;
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_INVALID_PARAMETER);
  // 1825 columns is one past the widest accepted image; ConversionPairs shows 1824 × 1708 as the
  // largest result, and 1709 rows fail below.
  const Bytes wide = PatternImage(1825, 2);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(wide.data(), 1825, 2, &buf), QORVI_OK);
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_SIZE_TOO_LARGE);
  const Bytes tall = PatternImage(2, 1709);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(tall.data(), 2, 1709, &buf), QORVI_OK);
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_SIZE_TOO_LARGE);
}

TEST_F(CurrentImage, RowsAreReversedInsideAndRestoredOutside) {
  // 296 × 560 is a recognised size and loads as a 569 dpi image.
  Load(296, 560);
  const analysis::FingerWorkContext& c = Context();
  const Bytes image = PatternImage(296, 560);
  EXPECT_EQ(c.width, 296);
  EXPECT_EQ(c.height, 560);
  EXPECT_EQ(c.resolution, 569);
  EXPECT_EQ(c.imageValid, 1u);
  // The stored first row is the pattern's row 559, which starts at offset 559 × 296 = 165464.
  EXPECT_EQ(std::memcmp(c.image, image.data() + 559 * 296, 296), 0) << "bottom row first inside";
  ScopedBuffer out;
  int dpi = 0, status = -1;
  // Saving at the image's own resolution returns the original top-first bytes with no conversion.
  EXPECT_EQ(Save(QORVI_KIND_569, &dpi, &status, &out), image);
  EXPECT_EQ(status, QORVI_OK);
  EXPECT_EQ(dpi, 569);
  EXPECT_EQ(out->width, 296);
  EXPECT_EQ(out->height, 560);
  EXPECT_EQ(out->kind, QORVI_KIND_569);
  Bytes native(296 * 560);
  int w = 0, h = 0;
  // The native export restores top-first order too.
  ASSERT_EQ(Qorvih_Fing_SaveToMemoryNative(native.data(), &w, &h), QORVI_OK);
  EXPECT_EQ(native, image);
}

TEST_F(CurrentImage, SavedAtTheResolutionOfTheKind) {
  Load(296, 560);
  ScopedBuffer out;
  int dpi = 0, status = -1;
  // 569 to 500 dpi scales each side by 500/569: 296 → 260.1 and 560 → 492.1, kept as 260 × 492.
  const Bytes at500 = Save(QORVI_KIND_500, &dpi, &status, &out);
  ASSERT_EQ(status, QORVI_OK);
  EXPECT_EQ(dpi, 500);
  EXPECT_EQ(out->width, 260);
  EXPECT_EQ(out->height, 492);
  EXPECT_EQ(out->kind, QORVI_KIND_500);
  // The conversion of the image as stored, rows then reversed for the buffer.
  Bytes inside(260 * 492), expected(260 * 492);
  int w = 0, h = 0;
  // The expected result is built from the stored bottom-first image with the same converter the
  // SDK uses.
  ASSERT_EQ(analysis::Img_Convert569To500(Context().image, 296, 560, inside.data(), inside.size(), &w, &h), 0);
  // Output row y is converted row 491 − y, which restores top-first order for the buffer.
  for (int y = 0; y < 492; ++y) std::memcpy(&expected[y * 260], &inside[(491 - y) * 260], 260);
  EXPECT_EQ(at500, expected);
  // Kind 1 is 500 dpi too and keeps its own kind; the low byte counts.
  Save(QORVI_KIND_CAPTURE_500, nullptr, &status, &out);
  EXPECT_EQ(status, QORVI_OK);
  EXPECT_EQ(out->kind, QORVI_KIND_CAPTURE_500);
  // 0x100 | 569-kind still selects the 569 kind, and out->kind comes back without the high byte.
  Save(0x100 | QORVI_KIND_569, &dpi, &status, &out);
  EXPECT_EQ(status, QORVI_OK);
  EXPECT_EQ(dpi, 569);
  EXPECT_EQ(out->kind, QORVI_KIND_569);
  // Only the low byte is checked: 0x105 fails exactly like 5.
  for (int kind : {0, 5, 0x105}) {
    Save(kind, &dpi, &status, &out);
    EXPECT_EQ(status, QORVI_INVALID_PARAMETER) << kind;
  }
  Save(QORVI_KIND_1000, &dpi, &status, &out);
  EXPECT_EQ(status, QORVI_PROCESSING_FAILED) << "569 to 1000 is not offered";
  // A null buffer reports IMAGE_UNUSABLE, not INVALID_PARAMETER.
  EXPECT_EQ(Qorvi_Fing_SaveToMemory(nullptr, QORVI_KIND_500, &dpi), QORVI_IMAGE_UNUSABLE);
}

TEST_F(CurrentImage, ConversionPairs) {
  const struct {
    int width, height, kind, status, outWidth, outHeight;
  } cases[] = {
      {260, 492, QORVI_KIND_1000, QORVI_PROCESSING_FAILED, 0, 0},  // 500 to 1000
      {260, 492, QORVI_KIND_569, QORVI_OK, 296, 560},
      {1000, 1000, QORVI_KIND_569, QORVI_OK, 568, 568},
      {1000, 1000, QORVI_KIND_500, QORVI_OK, 500, 500},
      {500, 500, QORVI_KIND_569, QORVI_OK, 568, 568},
      {568, 568, QORVI_KIND_500, QORVI_OK, 500, 500},
      {1600, 1500, QORVI_KIND_569, QORVI_OK, 1824, 1708},           // the largest image exactly
      {1800, 1700, QORVI_KIND_569, QORVI_PROCESSING_FAILED, 0, 0},  // 2052 x 1936 would not fit
  };
  // Each Load replaces the previous case's image, so cases do not leak into one another.
  for (const auto& c : cases) {
    Load(c.width, c.height);
    ScopedBuffer out;
    int dpi = 0, status = -1;
    Save(c.kind, &dpi, &status, &out);
    EXPECT_EQ(status, c.status) << c.width << "x" << c.height << " kind " << c.kind;
    // Failed cases produce no buffer whose size could be checked.
    if (status != QORVI_OK) continue;
    EXPECT_EQ(out->width, c.outWidth);
    EXPECT_EQ(out->height, c.outHeight);
  }
}

// 640 × 200 matches no known size. The load reports IMAGE_UNUSABLE but keeps the pixels with
// resolution 0, so every conversion fails while the native export still works. The WSQ path at the
// end of this file drops such an image instead.
TEST_F(CurrentImage, UnrecognisedSizeKeepsTheImageWithoutAResolution) {
  NewBuffer buf;
  const Bytes image = PatternImage(640, 200);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), 640, 200, &buf), QORVI_OK);
  float quality = -1;
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_IMAGE_UNUSABLE);
  EXPECT_EQ(Context().imageValid, 1u);
  EXPECT_EQ(Context().resolution, 0);
  ScopedBuffer out;
  int dpi = 0, status = -1;
  for (int kind : {1, 2, 3, 4}) {
    Save(kind, &dpi, &status, &out);
    EXPECT_EQ(status, QORVI_PROCESSING_FAILED) << kind;
  }
  Bytes native(640 * 200);
  int w = 0, h = 0;
  ASSERT_EQ(Qorvih_Fing_SaveToMemoryNative(native.data(), &w, &h), QORVI_OK);
  EXPECT_EQ(native, image);
}

TEST_F(CurrentImage, NoImageAndEmptyArguments) {
  ScopedBuffer none;
  float quality = 0;
  // Loading an unallocated buffer fails but forgets any image, giving a known empty start.
  Qorvi_Fing_LoadFromMemory(&none, &quality);  // forgets the current image
  ScopedBuffer out;
  int dpi = 0, w = 0, h = 0;
  uint8_t pixel = 0;
  // Without an image, each export returns NO_IMAGE before its other arguments matter.
  EXPECT_EQ(Qorvi_Fing_SaveToMemory(&out, QORVI_KIND_500, &dpi), QORVI_NO_IMAGE);
  EXPECT_EQ(Qorvi_Fing_SaveToWSQ(&out, 1.0f, QORVI_KIND_500, &dpi), QORVI_NO_IMAGE);
  EXPECT_EQ(Qorvih_Fing_SaveToMemoryNative(&pixel, &w, &h), QORVI_NO_IMAGE);
  EXPECT_FALSE(CurrentImage_Get().has_value());
  Load(260, 492);
  // Once an image exists, null output pointers give IMAGE_UNUSABLE.
  EXPECT_EQ(Qorvih_Fing_SaveToMemoryNative(nullptr, &w, &h), QORVI_IMAGE_UNUSABLE);
  EXPECT_EQ(Qorvih_Fing_SaveToMemoryNative(&pixel, nullptr, &h), QORVI_IMAGE_UNUSABLE);
  const auto view = CurrentImage_Get();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->width, 260);
  EXPECT_EQ(view->resolution, 500);
  // The view points at the session's own context, not a copy.
  EXPECT_EQ(view->context, &Sdk_State().current);
}

TEST_F(CurrentImage, RotationTurnsLoadedImages) {
  // Rotation 2 also applies to loaded images, not only grabbed ones.
  ASSERT_EQ(Qorvi_Dev_SetAcquisitionRotation(2), QORVI_OK);
  Load(260, 492);
  ScopedBuffer out;
  int status = -1;
  const Bytes saved = Save(QORVI_KIND_500, nullptr, &status, &out);
  // The image comes back out turned by 180 degrees.
  Bytes expected = PatternImage(260, 492);
  // Reversing every byte of a top-first image both flips the rows and mirrors each row, which is a
  // 180 degree turn.
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(saved, expected);
}

TEST_F(CurrentImage, SquareCaptureGoesOutNativelyAt500Dpi) {
  // 568 × 568 is the square size that the native export hands out at 500 dpi.
  Load(568, 568);
  Bytes native(568 * 568);
  int w = 0, h = 0;
  ASSERT_EQ(Qorvih_Fing_SaveToMemoryNative(native.data(), &w, &h), QORVI_OK);
  // The native export reports 500 × 500 for a 568 × 568 load.
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
  ScopedBuffer out;
  int status = -1;
  const Bytes at500 = Save(QORVI_KIND_500, nullptr, &status, &out);
  // The array was sized for the larger image; only the 500 × 500 bytes written are compared with
  // the 500-kind save.
  native.resize(500 * 500);
  EXPECT_EQ(native, at500);
}

// An acquisition library that delivers its last frame again, filled with 77.
int Deliver77(uint8_t* buffer, int* width, int* height, int dpi) {
  *width = dpi == 500 ? 260 : 296;
  *height = dpi == 500 ? 492 : 560;
  std::memset(buffer, 77, size_t(*width) * *height);
  buffer[0] = 1;  // the first pixel as stored: the last of the buffer's image once turned
  return 0;
}
// A nonzero return means no frame, and the SDK falls back to its own conversion.
int NoFrame(uint8_t*, int*, int*, int) { return 121; }

TEST_F(CurrentImage, GrabbedImagesAreDeliveredAgainByTheAcquisitionLibrary) {
  // Kept by pointer until the session ends.
  static AcquisitionPort port;
  // Copies the port in use, so only getLastImageNormal differs from it.
  port = Acquisition_Port();
  port.getLastImageNormal = Deliver77;
  Acquisition_SetPort(&port);
  Load(296, 560);
  // Only an image marked as grabbed is fetched again from the port, as the last part of this test
  // shows.
  Sdk_State().current.fromAcquisition = 1;
  ScopedBuffer out;
  int status = -1;
  Bytes saved = Save(QORVI_KIND_500, nullptr, &status, &out);
  ASSERT_EQ(status, QORVI_OK);
  ASSERT_EQ(saved.size(), 260u * 492);
  // The frame arrives bottom-first, so its first pixel lands at the start of the buffer's last
  // row, 491 × 260.
  EXPECT_EQ(saved[491 * 260], 1) << "the frame's first row becomes the buffer's last";
  EXPECT_EQ(std::count(saved.begin(), saved.end(), 77), long(saved.size()) - 1);
  ASSERT_EQ(Qorvi_Dev_SetAcquisitionRotation(2), QORVI_OK);
  saved = Save(QORVI_KIND_500, nullptr, &status, &out);
  // Turned 180 degrees, the marked pixel moves to the end of the first row, index 259.
  EXPECT_EQ(saved[259], 1) << "turned by 180 degrees when the rotation is 2";
  // A library that cannot deliver again leaves the software conversion.
  port.getLastImageNormal = NoFrame;
  saved = Save(QORVI_KIND_500, nullptr, &status, &out);
  EXPECT_EQ(status, QORVI_OK);
  // The fallback converts the loaded pattern, so the bytes are no longer almost all 77.
  EXPECT_NE(std::count(saved.begin(), saved.end(), 77), long(saved.size()) - 1);
  // A loaded image is not asked for again.
  port.getLastImageNormal = Deliver77;
  Sdk_State().current.fromAcquisition = 0;
  saved = Save(QORVI_KIND_500, nullptr, &status, &out);
  EXPECT_NE(std::count(saved.begin(), saved.end(), 77), long(saved.size()) - 1);
}

TEST_F(CurrentImage, AnalysisJudgesTheLoadedImage) {
  const std::string path = std::string(TG_TESTDATA_DIR) + "/synthetic/SFinGe_Test01.pgm";
  GreyImage print;
  // Skips rather than fails when the test data folder lacks the print.
  if (!Pgm_Read(path, print)) GTEST_SKIP() << "test data missing: " << path;
  NewBuffer buf;
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(print.pixels.data(), print.width, print.height, &buf), QORVI_OK);
  float quality = -1;
  ASSERT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_OK);
  EXPECT_GT(quality, 0.0f);
  EXPECT_LE(quality, 100.0f);
  // The reported quality is the stored quality converted to float, not a separate value.
  EXPECT_EQ(quality, float(Context().imageQuality));
  EXPECT_EQ(Context().resolution, 500);
  // Loading judges the image but computes no minutiae.
  EXPECT_EQ(Context().minutiaeValid, 0);
  // A blank image has no finger: rejected, quality 0, but kept.
  const Bytes blank(print.pixels.size(), 200);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(blank.data(), print.width, print.height, &buf), QORVI_OK);
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&buf, &quality), QORVI_IMAGE_REJECTED);
  EXPECT_EQ(quality, 0.0f);
  EXPECT_EQ(Context().imageValid, 1u);
}

TEST_F(CurrentImage, InitBuildsTheFilterBank) {
  // The first build of the bank writes its defaults into the parameters.
  EXPECT_EQ(Sdk_State().params.filterLowestFrequency, 0.08f);
  EXPECT_EQ(Sdk_State().params.filterSign, -1);
}

// The comment word depends on width, height and dpi together. 300 × 450 and 301 × 450 differ by
// one column yet get different words, and 568 × 600 still gets the square size's word.
TEST(WsqComment, ModelWordFollowsTheImageSize) {
  const struct {
    int width, height, dpi;
    const char* text;
  } cases[] = {
      {500, 500, 500, "Tessarigon Ostrin "},    {568, 568, 569, "Tessarigon Ostrin "},
      {568, 600, 569, "Tessarigon Ostrin "},    {400, 560, 500, "Tessarigon Veyra-D "},
      {296, 560, 500, "Tessarigon Veyra-B "},   {640, 640, 500, "Tessarigon Veyra-Q "},
      {1000, 1000, 1000, "Tessarigon Ostrin "}, {300, 450, 500, "Tessarigon Veyra-B "},
      {301, 450, 500, "Tessarigon Veyra-D "},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrentImage_WsqComment(c.width, c.height, c.dpi), c.text) << c.width;
}

TEST_F(CurrentImage, WsqRoundTrip) {
  Load(500, 500);
  ScopedBuffer wsq;
  int dpi = 0;
  ASSERT_EQ(Qorvi_Fing_SaveToWSQ(&wsq, 0.75f, QORVI_KIND_500, &dpi), QORVI_OK);
  EXPECT_EQ(dpi, 500);
  // A WSQ buffer holds a byte stream, so its image fields stay zero.
  EXPECT_EQ(wsq->width, 0);
  EXPECT_EQ(wsq->height, 0);
  EXPECT_EQ(wsq->kind, 0);
  const Bytes stream = BufferBytes(wsq.b);
  const std::string comment = "Tessarigon Ostrin ";
  // The comment text chosen by CurrentImage_WsqComment for 500 × 500 at 500 dpi is written into
  // the stream.
  EXPECT_NE(std::search(stream.begin(), stream.end(), comment.begin(), comment.end()), stream.end());
  // The stream decodes to the current image, closely.
  wsq::DecodedImage decoded;
  ASSERT_EQ(wsq::Wsq_Decode(stream, decoded), wsq::Status::Ok);
  EXPECT_EQ(decoded.width, 500);
  EXPECT_EQ(decoded.height, 500);
  // Loading it back makes it the current image again.
  float quality = -1;
  const int status = Qorvi_Fing_LoadFromWSQ(&wsq, &quality);
  EXPECT_TRUE(status == QORVI_OK || status == QORVI_IMAGE_REJECTED) << status;
  EXPECT_EQ(Context().imageValid, 1u);
  EXPECT_EQ(Context().resolution, 500);
  Bytes native(500 * 500);
  int w = 0, h = 0;
  ASSERT_EQ(Qorvih_Fing_SaveToMemoryNative(native.data(), &w, &h), QORVI_OK);
  // WSQ is lossy, so the reloaded image is compared with the decoder's output, not with the
  // original pattern.
  EXPECT_EQ(native, decoded.pixels) << "top row first on both sides";
}

// NIST's encoder writes a uniform image with empty Huffman tables; such a
// stream loads as the blank image it is, which the analysis then rejects as
// it rejects any image without a finger (the image stays current).
TEST_F(CurrentImage, WsqStreamsOfUniformImagesLoad) {
  const std::string folder = std::string(TG_TESTDATA_DIR) + "/wsq-blank";
  const std::pair<const char*, uint8_t> streams[] = {{"white-500.wsq", 255}, {"grey128-500.wsq", 128}};
  for (auto [name, level] : streams) {
    const Bytes stream = ReadFile(folder + "/" + name);
    // Skips when the folder's streams are absent.
    if (stream.empty()) GTEST_SKIP() << "test data missing: " << folder;
    ScopedBuffer wsq;
    ASSERT_EQ(Qorvi_Mem_NewBuffer(&wsq), QORVI_OK);
    // The WSQ bytes go in as a plain array; only the load call interprets them.
    ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(stream.data(), int(stream.size()), &wsq), QORVI_OK);
    float quality = -1;
    EXPECT_EQ(Qorvi_Fing_LoadFromWSQ(&wsq, &quality), QORVI_IMAGE_REJECTED) << name;
    EXPECT_EQ(quality, 0.0f);
    EXPECT_EQ(Context().imageValid, 1u);
    EXPECT_EQ(Context().resolution, 500);
    Bytes native(500 * 500);
    int w = 0, h = 0;
    ASSERT_EQ(Qorvih_Fing_SaveToMemoryNative(native.data(), &w, &h), QORVI_OK);
    // Every decoded pixel equals the stream's uniform level.
    EXPECT_EQ(native, Bytes(500 * 500, level)) << name;
  }
}

TEST_F(CurrentImage, WsqBitRateOutsideTheRangeMeansOne) {
  Load(260, 492);
  ScopedBuffer a, b;
  // 9.0 is above the accepted range and must produce the same stream as 1.0; the encoder's
  // determinism makes a byte comparison possible.
  ASSERT_EQ(Qorvi_Fing_SaveToWSQ(&a, 9.0f, QORVI_KIND_500, nullptr), QORVI_OK);
  ASSERT_EQ(Qorvi_Fing_SaveToWSQ(&b, 1.0f, QORVI_KIND_500, nullptr), QORVI_OK);
  EXPECT_EQ(BufferBytes(a.b), BufferBytes(b.b));
  // 0.05 is below the range and also falls back to 1.0.
  ASSERT_EQ(Qorvi_Fing_SaveToWSQ(&a, 0.05f, QORVI_KIND_500, nullptr), QORVI_OK);
  EXPECT_EQ(BufferBytes(a.b), BufferBytes(b.b));
}

TEST_F(CurrentImage, WsqStreamsThatCannotBecomeTheCurrentImage) {
  float quality = 0;
  ScopedBuffer buf;
  EXPECT_EQ(Qorvi_Fing_LoadFromWSQ(nullptr, &quality), QORVI_INVALID_PARAMETER);
  // An unallocated buffer is refused before any decoding.
  EXPECT_EQ(Qorvi_Fing_LoadFromWSQ(&buf, &quality), QORVI_INVALID_PARAMETER);
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  const Bytes garbage = PatternImage(300, 1);
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(garbage.data(), 300, &buf), QORVI_OK);
  // 300 bytes of pattern are no WSQ stream, which gives IMAGE_UNUSABLE.
  EXPECT_EQ(Qorvi_Fing_LoadFromWSQ(&buf, &quality), QORVI_IMAGE_UNUSABLE);
  // A valid stream of an image wider than the current image area.
  const Bytes wide = PatternImage(1900, 65);
  Bytes stream;
  // The stream is valid, but 1900 columns exceed the 1824 limit, so the load reports
  // SIZE_TOO_LARGE.
  ASSERT_EQ(wsq::Wsq_Encode(wide.data(), 1900, 65, 1.0f, nullptr, stream), wsq::Status::Ok);
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(stream.data(), int(stream.size()), &buf), QORVI_OK);
  EXPECT_EQ(Qorvi_Fing_LoadFromWSQ(&buf, &quality), QORVI_SIZE_TOO_LARGE);
  // An unrecognised size drops the current image.
  const Bytes odd = PatternImage(640, 200);
  ASSERT_EQ(wsq::Wsq_Encode(odd.data(), 640, 200, 1.0f, nullptr, stream), wsq::Status::Ok);
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(stream.data(), int(stream.size()), &buf), QORVI_OK);
  // Unlike the raw load of 640 × 200 earlier, a WSQ stream of that size leaves no current image.
  EXPECT_EQ(Qorvi_Fing_LoadFromWSQ(&buf, &quality), QORVI_IMAGE_UNUSABLE);
  EXPECT_EQ(Context().imageValid, 0u);
  ScopedBuffer out;
  EXPECT_EQ(Qorvi_Fing_SaveToMemory(&out, QORVI_KIND_500, nullptr), QORVI_NO_IMAGE);
}

}  // namespace
}  // namespace tg::sdk::test
