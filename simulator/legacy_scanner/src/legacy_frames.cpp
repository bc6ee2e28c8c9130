// Frames of the simulated legacy scanner: lit by exposure and gain (or by the
// automatic exposure), with the read-out phase offsets, reduced to an image
// type and laid out in the sensor's line order.
#include <algorithm>
#include <cmath>

#include "legacy_depth.hpp"

namespace tg::sim::legacy {

namespace {

// How the sensor reads its lines; the host turns each back upright.
enum class Layout { kTranspose, kTransposeStretch, kTransposeFlip, kTransposeHalfTurn, kCopy, kMirror, kFlip };

Layout LayoutFor(int elementType, int variant) {
  switch (elementType) {
    case 4:
    case 7:
      return Layout::kTransposeStretch;
    case 5:
      return Layout::kTransposeFlip;
    case 8:
      return Layout::kTransposeHalfTurn;
    case 14:
      return Layout::kMirror;
    default:
      break;
  }
  if (variant == 2) {
    switch (elementType) {
      case 9:
        return Layout::kTranspose;
      case 15:
        return Layout::kFlip;
      case 16:
        return Layout::kMirror;
      default:
        return Layout::kTransposeHalfTurn;
    }
  }
  if (elementType == 19) return Layout::kMirror;
  if (elementType == 20) return Layout::kCopy;
  return Layout::kTranspose;
}

// Element types 4 and 7 read a compressed range: level 0 at 50 and up to 255
// at 220 (the host stretches it back by 1.5).
uint8_t Compressed(uint8_t v) { return static_cast<uint8_t>(v == 0 ? 50 : std::min(220, 50 + (2 * v + 1) / 3)); }

}  // namespace

bool Sim_ImageSize(const LegacyProfile& p, int imageType, int* width, int* height) {
  switch (imageType) {
    case 1:
      *width = p.width, *height = p.height;
      return true;
    case 2:
      *width = p.width / 2, *height = p.height / 2;
      return true;
    case 3:
      *width = p.width / 2, *height = p.height;
      return true;
    case 4:
      *width = p.width / 4, *height = p.height / 4;
      return true;
    default:
      *width = *height = 0;
      return false;
  }
}

bool Sim_RawTransposed(int elementType, int variant) {
  Layout l = LayoutFor(elementType, variant);
  return l != Layout::kCopy && l != Layout::kMirror && l != Layout::kFlip;
}

std::vector<uint8_t> Sim_RawLayout(const std::vector<uint8_t>& up, int w, int h, int elementType, int variant) {
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
  const Layout layout = LayoutFor(elementType, variant);
  auto at = [&](int r, int c) { return up[static_cast<size_t>(r) * w + c]; };
  switch (layout) {
    case Layout::kCopy:
      return up;
    case Layout::kMirror:
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) raw[static_cast<size_t>(r) * w + c] = at(r, w - 1 - c);
      return raw;
    case Layout::kFlip:
      for (int r = 0; r < h; ++r)
        std::copy_n(up.begin() + static_cast<long>(h - 1 - r) * w, w, raw.begin() + static_cast<long>(r) * w);
      return raw;
    default:
      break;
  }
  // W lines of H: line i holds upright column i, top to bottom (or turned).
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      uint8_t v = 0;
      switch (layout) {
        case Layout::kTransposeStretch:
          v = Compressed(at(j, i));
          break;
        case Layout::kTransposeFlip:
          v = at(h - 1 - j, i);
          break;
        case Layout::kTransposeHalfTurn:
          v = at(h - 1 - j, w - 1 - i);
          break;
        default:
          v = at(j, i);
          break;
      }
      raw[static_cast<size_t>(i) * h + j] = v;
    }
  return raw;
}

// Exposure x gain against the reference, or with automatic exposure on
// (parameter 54) whatever brings the empty platen's mean to the target
// (parameter 40).
double LegacyDepth::Brightness(LegacyScanner& s, const std::vector<uint8_t>& empty) {
  const LegacyProfile& p = s.profile_;
  auto value = [&](uint8_t id, uint16_t fallback) {
    auto it = s.parameters_.find(id);
    return it == s.parameters_.end() ? fallback : it->second;
  };
  if (value(54, 0) != 0) {
    // Automatic exposure: the empty platen's mean lands on the target.
    uint16_t target = value(40, 0);
    if (target == 0) return 1.0;
    double sum = 0;
    for (uint8_t v : empty) sum += v;
    return empty.empty() || sum == 0 ? 1.0 : target / (sum / static_cast<double>(empty.size()));
  }
  double reference = double(p.referenceExposure) * p.referenceGain;
  return reference == 0 ? 1.0 : double(value(25, p.referenceExposure)) * value(28, p.referenceGain) / reference;
}

std::vector<uint8_t> LegacyDepth::LitFrame(LegacyScanner& s, const std::vector<uint8_t>& empty,
                                           const std::vector<uint8_t>& print) {
  const LegacyProfile& p = s.profile_;
  const int w = p.width, h = p.height;
  const bool shown = s.rollFrames_ == 0 && (s.fingerOn_ || s.rolledPrintOn_);
  std::vector<uint8_t> out = shown ? print : empty;
  if (s.rollFrames_ > 0) {
    // The contact band of the rolling finger.
    const int centre = s.RollCentreLocked(), half = Sim_RollContactHalfWidth(p);
    for (int y = 0; y < h; ++y)
      for (int x = std::max(0, centre - half); x < std::min(w, centre + half); ++x)
        out[static_cast<size_t>(y) * w + x] = print[static_cast<size_t>(y) * w + x];
  }
  const double gain = Brightness(s, empty);
  int offsets[4];
  for (int i = 0; i < 4; ++i) {
    auto reg = s.registers_.find(static_cast<uint8_t>(5 + i));
    offsets[i] = reg == s.registers_.end() ? p.phaseOffsets[i] : static_cast<int8_t>(reg->second);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& v = out[static_cast<size_t>(y) * w + x];
      long lit = std::lround(v * gain) + offsets[(y & 1) * 2 + (x & 1)];
      v = static_cast<uint8_t>(std::clamp<long>(lit, 0, 255));
    }
  return out;
}

std::vector<uint8_t> LegacyDepth::RawImage(LegacyScanner& s, const std::vector<uint8_t>& full, int imageType) {
  const LegacyProfile& p = s.profile_;
  int w = 0, h = 0;
  if (!Sim_ImageSize(p, imageType, &w, &h) || w <= 0 || h <= 0) return {};
  // Reduced types sample the full frame evenly.
  std::vector<uint8_t> up(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      up[static_cast<size_t>(y) * w + x] =
          full[static_cast<size_t>(y * p.height / h) * p.width + static_cast<size_t>(x * p.width / w)];
  return Sim_RawLayout(up, w, h, p.elementType, p.variant);
}

void LegacyDepth::ContrastMapOrder(LegacyScanner& s, int b, std::vector<uint8_t>& map) {
  const LegacyProfile& p = s.profile_;
  if (b < 1 || p.width < 24 || p.height < 24) return;
  const int cols = (p.width - 24) / b + 1, lines = (p.height - 24) / b + 1;
  if (map.size() != static_cast<size_t>(cols) * lines) return;
  std::vector<uint8_t> out(map.size());
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < cols; ++c) {
      size_t at;
      switch (p.elementType) {
        case 15:
          at = static_cast<size_t>(lines - 1 - l) * cols + c;
          break;
        case 14:
        case 19:
          at = static_cast<size_t>(l) * cols + (cols - 1 - c);
          break;
        case 20:
          at = static_cast<size_t>(l) * cols + c;
          break;
        default:
          at = static_cast<size_t>(c) * lines + l;
          break;
      }
      out[at] = map[static_cast<size_t>(l) * cols + c];
    }
  map.swap(out);
}

}  // namespace tg::sim::legacy
