#include "tg/wsq/quantization.hpp"

namespace tg::wsq {
namespace {

double Variance(const std::vector<float>& plane, int width, const Rect& r) {
  const long long n = r.Area();
  if (n < 2) return 0.0;
  double sum = 0.0, squares = 0.0;
  for (int y = 0; y < r.height; ++y) {
    const float* row = plane.data() + static_cast<size_t>(r.y + y) * width + r.x;
    for (int x = 0; x < r.width; ++x) {
      sum += row[x];
      squares += static_cast<double>(row[x]) * row[x];
    }
  }
  return (squares - sum * sum / static_cast<double>(n)) / static_cast<double>(n - 1);
}

Rect CentralWindow(const Rect& r) {
  return {r.x + r.width / 8, r.y + 9 * r.height / 32, 3 * r.width / 4, 7 * r.height / 16};
}

// Share of the image area of each subband in the rate model.
double AreaShare(int band) {
  if (band < 4) return 1.0 / 1024.0;
  if (band < 51) return 1.0 / 256.0;
  return 1.0 / 16.0;
}

double Weight(int band) {
  const int i = band - kFirstLargeBand;
  return (i >= 0 && i < static_cast<int>(kLargeBandWeights.size())) ? kLargeBandWeights[i] : 1.0;
}

// Relative bin width before the common scale: 1 for the four lowest
// subbands, smaller for subbands of larger variance elsewhere.
double RelativeBin(int band, double var) { return band < 4 ? 1.0 : 10.0 / (Weight(band) * std::log(var)); }

// The common scale q of the rate model for the subbands in `used`.
double RateScale(const std::array<double, kSubbands>& var, const std::array<bool, kSubbands>& used, double rate) {
  double share = 0.0, logProduct = 0.0;
  for (int k = 0; k < kCodedSubbands; ++k) {
    if (!used[k]) continue;
    share += AreaShare(k);
    logProduct += AreaShare(k) * std::log(std::sqrt(var[k]) / RelativeBin(k, var[k]));
  }
  return std::pow(2.0, rate / share - 1.0) / kLoadingFactor / std::exp(logProduct / share);
}

}  // namespace

std::array<double, kSubbands> Quant_Variances(const std::vector<float>& plane, int width, const SubbandLayout& layout) {
  std::array<double, kSubbands> var{};
  for (int k = 0; k < kSubbands; ++k) var[k] = Variance(plane, width, CentralWindow(layout.bands[k]));
  // Only the lowest subbands decide: they carry the print's mean structure,
  // which the high subbands' noise must not stand in for.
  double lowest = 0.0;
  for (int k = 0; k < kWindowTestSubbands; ++k) lowest += var[k];
  if (lowest < kMinWindowVarianceSum)
    for (int k = 0; k < kSubbands; ++k) var[k] = Variance(plane, width, layout.bands[k]);
  return var;
}

BinWidths Quant_BinWidths(const std::array<double, kSubbands>& var, double rate) {
  std::array<bool, kSubbands> coded{};
  int count = 0;
  for (int k = 0; k < kCodedSubbands; ++k) {
    coded[k] = var[k] >= kMinCodedVariance;
    count += coded[k] ? 1 : 0;
  }
  BinWidths w;
  if (count == 0) return w;
  std::array<bool, kSubbands> used = coded;
  double q = RateScale(var, used, rate);
  // A subband whose bin would exceed 2 * gamma standard deviations gets no
  // bits in the model; leave such subbands out and scale again.
  for (;;) {
    std::array<bool, kSubbands> next = used;
    int left = 0;
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (next[k] && RelativeBin(k, var[k]) / q >= 2.0 * kLoadingFactor * std::sqrt(var[k])) next[k] = false;
      left += next[k] ? 1 : 0;
    }
    if (next == used || left == 0) break;
    used = next;
    q = RateScale(var, used, rate);
  }
  if (!std::isfinite(q) || q <= 0.0) {
    w.usable = false;
    return w;
  }
  for (int k = 0; k < kCodedSubbands; ++k) {
    if (!coded[k]) continue;
    w.bin[k] = RelativeBin(k, var[k]) / q;
    w.zero[k] = kZeroBinRatio * w.bin[k];
  }
  return w;
}

std::array<double, kSubbands> Quant_Peaks(const std::vector<float>& plane, int width, const SubbandLayout& layout) {
  std::array<double, kSubbands> peak{};
  for (int k = 0; k < kSubbands; ++k) {
    const Rect& r = layout.bands[k];
    float largest = 0.0f;
    for (int y = 0; y < r.height; ++y) {
      const float* row = plane.data() + static_cast<size_t>(r.y + y) * width + r.x;
      for (int x = 0; x < r.width; ++x) largest = std::fmax(largest, std::fabs(row[x]));
    }
    peak[k] = largest;
  }
  return peak;
}

void Quant_FitIndices(BinWidths& bins, const std::array<double, kSubbands>& peak) {
  for (int k = 0; k < kCodedSubbands; ++k) {
    if (bins.bin[k] == 0.0) continue;
    const int largest = Quant_Index(static_cast<float>(peak[k]), static_cast<float>(bins.bin[k]),
                                    static_cast<float>(bins.zero[k] / 2.0));
    if (largest <= kMaxWrittenIndex) continue;
    // With the zero bin 1.2 bins wide, a bin of peak / (m - 1) puts the peak
    // at index m - 1: one short of the largest, a margin for the quantizer's
    // single-precision arithmetic.
    bins.bin[k] = peak[k] / (kMaxWrittenIndex - 1);
    bins.zero[k] = kZeroBinRatio * bins.bin[k];
  }
}

}  // namespace tg::wsq
