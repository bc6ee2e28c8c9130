// Template fixtures of the SDK tests and benchmarks: finger minutiae records
// written here from the layout of ISO/IEC 19794-2:2005 (not by the SDK's
// codec), records of the synthetic generator's ground truth, and rendered
// impressions. No test framework needed.
#pragma once

#include <cstdint>
#include <vector>

#include "qorvi.h"
#include "tg/common/grey_image.hpp"

namespace tg::sdk::test {

using Bytes = std::vector<uint8_t>;

struct RecordMinutia {
  int type = 1;      // 1 ridge ending, 2 bifurcation, 0 other
  int x = 0, y = 0;  // pixels at 197 per centimetre, from the top-left corner
  int angle = 0;     // 256 units per turn
  int quality = 60;  // 0-100
};

struct RecordView {
  int finger = 0;  // finger position
  int quality = 70;
  std::vector<RecordMinutia> minutiae;
  uint16_t blockType = 0;  // 0: no extended data
  Bytes blockData;
};

// A record of a width x height image at 197 x 197 with these views.
Bytes IsoRecord(int width, int height, const std::vector<RecordView>& views);

// n minutiae spread over a 300 x 400 image (n at most 90), alternating
// endings and bifurcations, qualities 10, 20, ..., 100, 10, ...
RecordView SpreadView(int n, int finger = 0);

// A multi-template record of 30 views of 90 minutiae, each view with 600
// bytes of extended data: longer than the index's store takes (20480 bytes).
Bytes LongRecord();

// An impression of a synthetic finger at 500 ppi (400 x 560) as the
// generator draws it from impressionSeed.
struct Impression {
  GreyImage image;
  RecordView view;  // its ground truth, at most 80 minutiae, quality 60
};
Impression Impress(uint64_t fingerSeed, uint64_t impressionSeed);

// The ground truth of the same impression without drawing it (quick
// enough for thousands of users); the finger is made afresh, not kept.
RecordView TruthView(uint64_t fingerSeed, uint64_t impressionSeed, int finger = 0);

// The record of one impression's ground truth.
inline Bytes TruthRecord(uint64_t fingerSeed, uint64_t impressionSeed) {
  return IsoRecord(400, 560, {Impress(fingerSeed, impressionSeed).view});
}

// Loads a clear record as the current single template / as the
// multi-template; the status.
int LoadSingle(const Bytes& record, TemplateFormat format = QORVI_FORMAT_RECORD);
int LoadMulti(const Bytes& record, TemplateFormat format = QORVI_FORMAT_RECORD);

// The current single template or multi-template as a clear record
// (empty when the call fails).
Bytes SaveSingle(TemplateFormat format = QORVI_FORMAT_RECORD, int withExtData = 1);
Bytes SaveMulti(TemplateFormat format = QORVI_FORMAT_RECORD, int withExtData = 1);

// What Qorvi_SM_GetMinutia reports for every minutia of the current single
// template.
std::vector<RecordMinutia> CurrentMinutiae();

// Makes a generator image the current image; the load status.
int LoadImage(const GreyImage& image, float* quality = nullptr);

}  // namespace tg::sdk::test
