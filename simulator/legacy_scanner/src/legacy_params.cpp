// Scanner parameters that mean something to the simulated legacy scanner
// beyond being stored, and the background it stores for code-transfer kind 12.
#include <algorithm>

#include "legacy_depth.hpp"
#include "legacy_handlers.hpp"

namespace tg::sim::legacy {

namespace {

constexpr uint8_t kExposure = 25, kGain = 28, kHeight = 33, kWidth = 34, kBackground = 82;
constexpr uint16_t kStoreBackground = 0x8000, kCalibrateExposure = 0x9000;

// Stores the current full frame, as the sensor reads it, as block means:
// rows of blocks along the raw lines.
void StoreBackground(LegacyScanner& s, const LegacyProfile& p, std::vector<uint8_t> raw) {
  const bool transposed = Sim_RawTransposed(p.elementType, p.variant);
  const int lineLength = transposed ? p.height : p.width, lines = transposed ? p.width : p.height;
  const int b = Sim_BackgroundBlock(p), cols = lineLength / b, rows = lines / b;
  std::vector<uint8_t> blocks;
  uint64_t total = 0;
  for (int by = 0; by < rows; ++by)
    for (int bx = 0; bx < cols; ++bx) {
      uint32_t sum = 0;
      for (int y = by * b; y < (by + 1) * b; ++y)
        for (int x = bx * b; x < (bx + 1) * b; ++x) sum += raw[static_cast<size_t>(y) * lineLength + x];
      blocks.push_back(static_cast<uint8_t>((sum + b * b / 2) / (b * b)));
      total += blocks.back();
    }
  LegacyDepth::StoreBlocks(s, std::move(blocks), total);
}

}  // namespace

int Sim_BackgroundBlock(const LegacyProfile& p) {
  if (p.elementType == 20) return 32;
  if (p.elementType == 11 || p.width * p.height >= 401000) return 16;
  return 8;
}

void LegacyDepth::StoreEmptyPlaten(LegacyScanner& s) {
  StoreBackground(s, s.profile_, RawImage(s, LegacyHandlers::Frame(s), 1));
}

void LegacyScanner::StoreBackground() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool finger = fingerOn_, rolled = rolledPrintOn_;
  fingerOn_ = rolledPrintOn_ = false;
  LegacyDepth::StoreEmptyPlaten(*this);
  fingerOn_ = finger;
  rolledPrintOn_ = rolled;
}

void LegacyDepth::StoreBlocks(LegacyScanner& s, std::vector<uint8_t> blocks, uint64_t total) {
  s.backgroundBlocks_ = std::move(blocks);
  uint64_t n = s.backgroundBlocks_.size();
  s.backgroundState_ = n == 0 ? 0 : static_cast<uint8_t>(std::max<uint64_t>(1, (total + n / 2) / n));
}

bool LegacyDepth::Parameter(LegacyScanner& s, uint8_t id, bool write, uint16_t value, LegacyScanner::Reply& r) {
  const LegacyProfile& p = s.profile_;
  const bool stored = s.parameters_.count(id) != 0;
  if (!write && !stored && (id == kExposure || id == kGain || id == kHeight || id == kWidth)) {
    uint16_t v = id == kExposure ? p.referenceExposure
                 : id == kGain   ? p.referenceGain
                 : id == kHeight ? static_cast<uint16_t>(p.height)
                                 : static_cast<uint16_t>(p.width);
    s.Put16(r.data, v);
    return true;
  }
  if (id != kBackground) return false;
  // The background store: 0x8000 keeps the empty platen as it is now and
  // answers its mean (the background state, 0 before any), also when read;
  // 0x9000 calibrates the exposure for it (nothing to do here).
  if (write && value == kStoreBackground) {
    StoreEmptyPlaten(s);
    s.Put16(r.data, s.backgroundState_);
    return true;
  }
  if (write && value == kCalibrateExposure) {
    s.Put16(r.data, 0);
    return true;
  }
  if (!write && value == kStoreBackground) {
    s.Put16(r.data, s.backgroundState_);
    return true;
  }
  return false;
}

bool LegacyDepth::ReadBackground(LegacyScanner& s, uint32_t block, uint32_t length, LegacyScanner::Reply& r) {
  auto written = s.memory_.find(12);
  if (s.backgroundBlocks_.empty() && written != s.memory_.end() && !written->second.empty()) return false;
  std::vector<uint8_t> data;
  if (!s.backgroundBlocks_.empty()) {
    if (block == 0) s.Put16(data, static_cast<uint16_t>(s.backgroundBlocks_.size()));
    if (block == 1) data = s.backgroundBlocks_;
    if (block == 2) s.Put16(data, 0);
  }
  // Fewer bytes than asked answer status 40 (taken with the data).
  if (data.size() < length) r.status = 40;
  data.resize(std::min<size_t>(data.size(), length));
  s.Put32(r.data, static_cast<uint32_t>(data.size()));
  r.data.insert(r.data.end(), data.begin(), data.end());
  return true;
}

}  // namespace tg::sim::legacy
