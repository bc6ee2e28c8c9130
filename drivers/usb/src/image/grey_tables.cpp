#include "tg/usb/grey_tables.hpp"

#include <algorithm>

namespace tg::usb {

namespace {

// Table entries summed up step by step (not multiplied), as the scanner's
// levels have always been mapped.
void FillSteps(GreyTable& table, float step) {
  float level = 0.0f;
  for (float& v : table) {
    v = std::min(kWhite, level);
    level += step;
  }
}

}  // namespace

void GreyTables_Build(GreyTables& tables) {
  if (tables.built) return;
  FillSteps(tables.identity, 1.0f);
  FillSteps(tables.stretch, 1.0f);
  FillSteps(tables.gain, kGainStep);
  tables.built = true;
}

void SelectGrayLut(GreyTables& tables, int kind) {
  GreyTables_Build(tables);
  tables.kind = (kind == kGreyTableGain || kind == kGreyTableStretch) ? kind : kGreyTableIdentity;
  tables.selected = true;
}

const float* GreyTables_Current(const GreyTables& tables) {
  switch (tables.kind) {
    case kGreyTableGain:
      return tables.gain.data();
    case kGreyTableStretch:
      return tables.stretch.data();
    default:
      return tables.identity.data();
  }
}

int StretchPeakLevel(const uint8_t* raw, int width, int height) {
  int counts[kGreyLevels] = {};
  const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  for (size_t i = 0; i < n; i += 2) ++counts[raw[i]];
  int peak = kStretchPeakFirst;
  for (int v = kStretchPeakFirst + 1; v < kGreyLevels; ++v)
    if (counts[v] > counts[peak]) peak = v;
  return peak;
}

void BuildStretchLut(GreyTables& tables, const uint8_t* raw, int width, int height) {
  GreyTables_Build(tables);
  const int peak = StretchPeakLevel(raw, width, height);
  const int e = peak < kStretchPeakFloor ? int(kWhite) : peak;
  FillSteps(tables.stretch, kWhite / float(e));
}

}  // namespace tg::usb
