// Every export of the image tools against the argument ranges its header
// states: one table, each row one argument at or just past a bound with the
// others valid, and the status the header gives for it. A value inside its
// range must not be refused as an argument; what the call then finds is
// another test's business. Every export the library lists has rows.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "test_images.hpp"

namespace tg::imagetools {
namespace {

constexpr int kRefused = QORVI_IT_INVALID_PARAMETER;  // 18
constexpr int kRecordRefused = 1;                     // the record exports' refusal
constexpr int kTaken = -1;                            // any status but the refusal

struct Row {
  const char* exportName;
  std::string argument;
  std::function<int()> call;
  int expected;
};

// The exports the library lists, one name a line ('#' starts a comment).
std::set<std::string> ListedExports() {
  std::ifstream in(std::string(TG_SOURCE_DIR) + "/imagetools/tests/exports.txt");
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

TEST(ExportArguments, RangesOfTheHeaders) {
  const GreyImage finger = test::FingerprintImage(500, 500);
  const GreyImage small = test::FingerprintImage(120, 120);
  std::vector<uint8_t> tooManyBlocks(2000 * 2000, 200);  // 61,504 blocks
  std::vector<uint8_t> image;                            // a fresh copy for each in-place call
  auto fresh = [&](const GreyImage& g) {
    image = g.pixels;
    return image.data();
  };
  std::vector<uint8_t> out(1 << 20);
  int length = 0, value = 0, second = 0;
  char text[300];
  const uint8_t* s = small.pixels.data();
  uint8_t* o = out.data();
  const int room = int(out.size());

  auto wsq = [&](const uint8_t* img, int w, int h, float ratio, uint8_t* dst, int size, int* len) {
    return [=] { return Qorvi_ImageTool_CompressWSQ(img, w, h, ratio, dst, size, len); };
  };
  auto budget = [&](const uint8_t* img, int w, int h, uint8_t* dst, int size, int* len) {
    return [=] { return Qorvi_ImageTool_CompressWSQ_maxSize(img, w, h, "c", dst, size, len); };
  };
  auto rate = [&](const uint8_t* img, int w, int h, float bpp, uint8_t* dst, int size, int* len) {
    return [=] { return Qorvi_ImageTool_CompressWSQ_bitPerPixel(img, w, h, "c", bpp, dst, size, len); };
  };
  auto jp2 = [&](const uint8_t* img, int w, int h, float ratio, uint8_t* dst, int size, int* len) {
    return [=] { return Qorvi_ImageTool_CompressJPEG2000(img, w, h, ratio, dst, size, len); };
  };
  auto warning = [&](int quality, bool null, int w, int h, int ppi, int* result) {
    return [=, &fresh] {
      return Qorvi_ImageTool_EvaluateWarning(quality, null ? nullptr : fresh(finger), w, h, ppi, result);
    };
  };
  auto nist = [&](bool null, int w, int h, int ppi, int* result) {
    return
        [=, &fresh] { return Qorvi_ImageTool_EvaluateNISTQuality(null ? nullptr : fresh(finger), w, h, ppi, result); };
  };
  auto segment = [&](bool null, int w, int h, int* ow, int* oh) {
    return [=, &fresh] { return Qorvi_ImageTool_Segmentation(null ? nullptr : fresh(finger), w, h, ow, oh); };
  };
  auto clean = [&](bool null, int w, int h) {
    return [=, &fresh] { return Qorvi_ImageTool_Clean(null ? nullptr : fresh(finger), w, h); };
  };
  auto contrast = [&](bool null, int w, int h) {
    return [=, &fresh] { return Qorvi_ImageTool_EnhanceContrast(null ? nullptr : fresh(finger), w, h); };
  };
  auto nfiq = [&](bool null, unsigned w, unsigned h, int* score) {
    return [=, &fresh] { return Qorvi_ImageTool_NFIQ_Evaluate(null ? nullptr : fresh(finger), w, h, score); };
  };
  auto pad = [&](bool null, unsigned w, unsigned h, int* score) {
    return [=, &fresh] { return Qorvi_ImageTool_EvaluatePAD(null ? nullptr : fresh(finger), w, h, 500, score); };
  };
  auto folder = [](const std::string& t, bool null = false) {
    return [=] { return Qorvi_ImageTool_NFIQ_SetFolder(null ? nullptr : t.c_str()); };
  };
  auto reset = [](const char* dai, int year, int month, int day) {
    return [=] { return Qorvi_ANSIRecord1_Reset(dai, "ORI", "TCN", "TOT", year, month, day); };
  };
  auto add = [](int type, int idc) { return [=] { return Qorvi_ANSIRecord1_AddRecord(type, idc); }; };
  auto type1 = [&](char* dst, int size, int* len) {
    return [=] { return Qorvi_ANSIRecord1_Export2011(dst, size, len); };
  };
  const std::vector<uint8_t> raw(10 * 10, 128);  // 10 x 10 uncompressed, the smallest image a record takes
  auto type14 = [&](int idc, int nqm, int hll, int vll, int cga) {
    return [=, &raw, &length] {
      return Qorvi_ANSIRecord14_Export2011(reinterpret_cast<char*>(o), room, &length, idc, 1, nqm, 0, "S", "", "C",
                                           2024, 3, 7, hll, vll, cga, raw.data(), int(raw.size()));
    };
  };
  const std::vector<uint8_t> raw500(500 * 500, 128);
  auto type4 = [&](int idc, int gca) {
    return [=, &raw500] {
      return Qorvi_ANSIRecord4_Export2011(o, room, nullptr, idc, 1, gca, raw500.data(), int(raw500.size()));
    };
  };

  const std::vector<Row> rows = {
      {"Qorvi_ImageTool_CompressWSQ", "valid", wsq(s, 120, 120, 10.0f, o, room, &length), QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressWSQ", "null image", wsq(nullptr, 120, 120, 10.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "width 0", wsq(s, 0, 120, 10.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "width 64", wsq(s, 64, 120, 10.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "height 64", wsq(s, 120, 64, 10.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "ratio NaN", wsq(s, 120, 120, NAN, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "ratio -3 (clamped)", wsq(s, 120, 120, -3.0f, o, room, &length), QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressWSQ", "ratio 1e9 (clamped)", wsq(s, 120, 120, 1e9f, o, room, &length), QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressWSQ", "null out", wsq(s, 120, 120, 10.0f, nullptr, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "outSize 0", wsq(s, 120, 120, 10.0f, o, 0, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "outSize below the target", wsq(s, 120, 120, 10.0f, o, 1000, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ", "null outLength", wsq(s, 120, 120, 10.0f, o, room, nullptr), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "valid", budget(s, 120, 120, o, 5000, &length), QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "null image", budget(nullptr, 120, 120, o, 5000, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "height -1", budget(s, 120, -1, o, 5000, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "width 64", budget(s, 64, 120, o, 5000, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "maxSize 999", budget(s, 120, 120, o, 999, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "null out", budget(s, 120, 120, nullptr, 5000, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_maxSize", "null outLength", budget(s, 120, 120, o, 5000, nullptr), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "rate 0.7", rate(s, 120, 120, 0.7f, o, room, &length), QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "rate 3.0", rate(s, 120, 120, 3.0f, o, room, &length), QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "rate 0.69", rate(s, 120, 120, 0.69f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "rate 3.01", rate(s, 120, 120, 3.01f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "rate NaN", rate(s, 120, 120, NAN, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "null image", rate(nullptr, 120, 120, 1.0f, o, room, &length),
       kRefused},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "width 64", rate(s, 64, 120, 1.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressWSQ_bitPerPixel", "outSize -1", rate(s, 120, 120, 1.0f, o, -1, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "ratio 0.995 (rounds to 1.0)", jp2(s, 120, 120, 0.995f, o, room, &length),
       QORVI_IT_OK},
      {"Qorvi_ImageTool_CompressJPEG2000", "ratio 0.99", jp2(s, 120, 120, 0.99f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "ratio 1e6", jp2(s, 120, 120, 1e6f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "ratio NaN", jp2(s, 120, 120, NAN, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "null image", jp2(nullptr, 120, 120, 10.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "width 0", jp2(s, 0, 120, 10.0f, o, room, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "outSize 0", jp2(s, 120, 120, 10.0f, o, 0, &length), kRefused},
      {"Qorvi_ImageTool_CompressJPEG2000", "null outLength", jp2(s, 120, 120, 10.0f, o, room, nullptr), kRefused},

      {"Qorvi_ImageTool_EvaluateWarning", "ppi 250", warning(50, false, 500, 500, 250, &value), QORVI_IT_OK},
      {"Qorvi_ImageTool_EvaluateWarning", "ppi 1000", warning(50, false, 500, 500, 1000, &value), QORVI_IT_OK},
      {"Qorvi_ImageTool_EvaluateWarning", "ppi 249", warning(50, false, 500, 500, 249, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "ppi 1001", warning(50, false, 500, 500, 1001, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "ppi INT_MAX", warning(50, false, 500, 500, INT_MAX, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "ppi 0", warning(50, false, 500, 500, 0, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "ppi -500", warning(50, false, 500, 500, -500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "quality 100", warning(100, false, 500, 500, 500, &value), QORVI_IT_OK},
      {"Qorvi_ImageTool_EvaluateWarning", "quality -1 (measured)", warning(-1, false, 500, 500, 500, &value),
       QORVI_IT_OK},
      {"Qorvi_ImageTool_EvaluateWarning", "quality 101", warning(101, false, 500, 500, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "null image", warning(50, true, 500, 500, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "height 0", warning(50, false, 500, 0, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "null warning", warning(50, false, 500, 500, 500, nullptr), kRefused},
      {"Qorvi_ImageTool_EvaluateWarning", "61,504 blocks",
       [&] { return Qorvi_ImageTool_EvaluateWarning(50, tooManyBlocks.data(), 2000, 2000, 500, &value); }, kRefused},
      {"Qorvi_ImageTool_Clean", "61,504 blocks",
       [&] { return Qorvi_ImageTool_Clean(tooManyBlocks.data(), 2000, 2000); }, kRefused},
      {"Qorvi_ImageTool_Segmentation", "valid", segment(false, 500, 500, &value, &second), kTaken},
      {"Qorvi_ImageTool_Segmentation", "null image", segment(true, 500, 500, &value, &second), kRefused},
      {"Qorvi_ImageTool_Segmentation", "width -1", segment(false, -1, 500, &value, &second), kRefused},
      {"Qorvi_ImageTool_Segmentation", "null outWidth", segment(false, 500, 500, nullptr, &second), kRefused},
      {"Qorvi_ImageTool_Segmentation", "null outHeight", segment(false, 500, 500, &value, nullptr), kRefused},
      {"Qorvi_ImageTool_Clean", "valid", clean(false, 500, 500), QORVI_IT_OK},
      {"Qorvi_ImageTool_Clean", "null image", clean(true, 500, 500), kRefused},
      {"Qorvi_ImageTool_Clean", "width 0", clean(false, 0, 500), kRefused},
      {"Qorvi_ImageTool_EnhanceContrast", "valid", contrast(false, 500, 500), QORVI_IT_OK},
      {"Qorvi_ImageTool_EnhanceContrast", "null image", contrast(true, 500, 500), kRefused},
      {"Qorvi_ImageTool_EnhanceContrast", "height -7", contrast(false, 500, -7), kRefused},

      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 500", nist(false, 500, 500, 500, &value), kTaken},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 250", nist(false, 500, 500, 250, &value), kTaken},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 1000", nist(false, 500, 500, 1000, &value), kTaken},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 249", nist(false, 500, 500, 249, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 1001", nist(false, 500, 500, 1001, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 100000", nist(false, 500, 500, 100000, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "ppi 0", nist(false, 500, 500, 0, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "null image", nist(true, 500, 500, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "width 0", nist(false, 0, 500, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluateNISTQuality", "null class", nist(false, 500, 500, 500, nullptr), kRefused},
      {"Qorvi_ImageTool_NFIQ_Evaluate", "valid", nfiq(false, 500, 500, &value), kTaken},
      {"Qorvi_ImageTool_NFIQ_Evaluate", "null image", nfiq(true, 500, 500, &value), kRefused},
      {"Qorvi_ImageTool_NFIQ_Evaluate", "width 0", nfiq(false, 0, 500, &value), kRefused},
      {"Qorvi_ImageTool_NFIQ_Evaluate", "height 2^31", nfiq(false, 500, 0x80000000u, &value), kRefused},
      {"Qorvi_ImageTool_NFIQ_Evaluate", "null score", nfiq(false, 500, 500, nullptr), kRefused},
      {"Qorvi_ImageTool_EvaluatePAD", "valid", pad(false, 500, 500, &value), kTaken},
      {"Qorvi_ImageTool_EvaluatePAD", "null image", pad(true, 500, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluatePAD", "height 0", pad(false, 500, 0, &value), kRefused},
      {"Qorvi_ImageTool_EvaluatePAD", "width 2^31", pad(false, 0x80000000u, 500, &value), kRefused},
      {"Qorvi_ImageTool_EvaluatePAD", "null score", pad(false, 500, 500, nullptr), kRefused},
      {"Qorvi_ImageTool_NFIQ_GetVersion", "no second version",
       [&] { return Qorvi_ImageTool_NFIQ_GetVersion(&value, nullptr); }, QORVI_IT_OK},
      {"Qorvi_ImageTool_NFIQ_GetVersion", "null version",
       [&] { return Qorvi_ImageTool_NFIQ_GetVersion(nullptr, &second); }, kRefused},
      // The folder rows run in this order: the getter's sizes follow the text set.
      {"Qorvi_ImageTool_NFIQ_SetFolder", "empty text", folder(""), kRefused},
      {"Qorvi_ImageTool_NFIQ_SetFolder", "null", folder("", true), kRefused},
      {"Qorvi_ImageTool_NFIQ_SetFolder", "no final '/'", folder("nfiq2"), kRefused},
      {"Qorvi_ImageTool_NFIQ_SetFolder", "a space", folder("nf iq/"), kRefused},
      {"Qorvi_ImageTool_NFIQ_SetFolder", "255 characters", folder(std::string(254, 'a') + "/"), kRefused},
      {"Qorvi_ImageTool_NFIQ_SetFolder", "254 characters", folder(std::string(253, 'a') + "/"), kTaken},
      {"Qorvi_ImageTool_NFIQ_SetFolder", "\"nfiq2/\"", folder("nfiq2/"), kTaken},
      {"Qorvi_ImageTool_NFIQ_GetFolder", "size of \"nfiq2/\"", [&] { return Qorvi_ImageTool_NFIQ_GetFolder(text, 7); },
       QORVI_IT_OK},
      {"Qorvi_ImageTool_NFIQ_GetFolder", "size 6 for \"nfiq2/\"",
       [&] { return Qorvi_ImageTool_NFIQ_GetFolder(text, 6); }, kRefused},
      {"Qorvi_ImageTool_NFIQ_GetFolder", "size 2", [&] { return Qorvi_ImageTool_NFIQ_GetFolder(text, 2); }, kRefused},
      {"Qorvi_ImageTool_NFIQ_GetFolder", "null buffer", [&] { return Qorvi_ImageTool_NFIQ_GetFolder(nullptr, 300); },
       kRefused},

      {"Qorvi_ANSIRecord1_Reset", "valid", reset("DAI", 2024, 3, 7), QORVI_IT_OK},
      {"Qorvi_ANSIRecord1_Reset", "null dai", reset(nullptr, 2024, 3, 7), kRecordRefused},
      {"Qorvi_ANSIRecord1_Reset", "year 10000", reset("DAI", 10000, 3, 7), kRecordRefused},
      {"Qorvi_ANSIRecord1_Reset", "month -1", reset("DAI", 2024, -1, 7), kRecordRefused},
      {"Qorvi_ANSIRecord1_Reset", "day 100", reset("DAI", 2024, 3, 100), kRecordRefused},
      {"Qorvi_ANSIRecord1_Reset", "31 April", reset("DAI", 2024, 4, 31), kRecordRefused},
      {"Qorvi_ANSIRecord1_Reset", "empty dai", reset("", 2024, 3, 7), kRecordRefused},
      {"Qorvi_ANSIRecord1_Reset", "again valid", reset("DAI", 1, 1, 1), QORVI_IT_OK},
      {"Qorvi_ANSIRecord1_Export2011", "empty list", type1(text, 300, &length), kRecordRefused},
      {"Qorvi_ANSIRecord1_AddRecord", "type 2", add(2, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord1_AddRecord", "type 99", add(99, 5), QORVI_IT_OK},
      {"Qorvi_ANSIRecord1_AddRecord", "type 1", add(1, 0), kRecordRefused},
      {"Qorvi_ANSIRecord1_AddRecord", "type 100", add(100, 0), kRecordRefused},
      {"Qorvi_ANSIRecord1_AddRecord", "type 3", add(3, 0), kRecordRefused},
      {"Qorvi_ANSIRecord1_AddRecord", "IDC -1", add(14, -1), kRecordRefused},
      {"Qorvi_ANSIRecord1_AddRecord", "IDC 99", add(14, 99), QORVI_IT_OK},
      {"Qorvi_ANSIRecord1_AddRecord", "IDC 100", add(14, 100), kRecordRefused},
      {"Qorvi_ANSIRecord1_Export2011", "valid", type1(text, 300, &length), QORVI_IT_OK},
      {"Qorvi_ANSIRecord1_Export2011", "null out", type1(nullptr, 300, &length), kRecordRefused},
      {"Qorvi_ANSIRecord1_Export2011", "outSize 0", type1(text, 0, &length), kRecordRefused},
      {"Qorvi_ANSIRecord1_Export2011", "null outLength", type1(text, 300, nullptr), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "valid", type14(1, 0, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "score 1", type14(1, 1, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "score 5", type14(1, 5, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "score 254", type14(1, 254, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "score 255", type14(1, 255, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "score -9 (none)", type14(1, -9, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "score 6", type14(1, 6, 10, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "score 45", type14(1, 45, 10, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "score 253", type14(1, 253, 10, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "score 256", type14(1, 256, 10, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "IDC 0", type14(0, 0, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "IDC 99", type14(99, 0, 10, 10, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord14_Export2011", "IDC 100", type14(100, 0, 10, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "IDC -3", type14(-3, 0, 10, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "width -5", type14(1, 0, -5, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "height -2", type14(1, 0, 10, -2, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "size not the data's", type14(1, 0, 20, 10, 0), kRecordRefused},
      {"Qorvi_ANSIRecord14_Export2011", "compression 7", type14(1, 0, 10, 10, 7), kRecordRefused},
      {"Qorvi_ANSIRecord4_Export2011", "IDC 99", type4(99, 0), QORVI_IT_OK},
      {"Qorvi_ANSIRecord4_Export2011", "IDC 100", type4(100, 0), kRecordRefused},
      {"Qorvi_ANSIRecord4_Export2011", "IDC -1", type4(-1, 0), kRecordRefused},
      {"Qorvi_ANSIRecord4_Export2011", "compression 7", type4(1, 7), kRecordRefused},
  };

  std::set<std::string> covered;
  for (const Row& r : rows) {
    covered.insert(r.exportName);
    const int status = r.call();
    if (r.expected == kTaken) {
      EXPECT_NE(status, kRefused) << r.exportName << ", " << r.argument << ": refused";
    } else {
      EXPECT_EQ(status, r.expected) << r.exportName << ", " << r.argument;
    }
  }
  const std::set<std::string> listed = ListedExports();
  ASSERT_FALSE(listed.empty());
  for (const std::string& name : listed) EXPECT_TRUE(covered.count(name)) << name << " has no row";
}

}  // namespace
}  // namespace tg::imagetools
