#include "tg/wsq/transform.hpp"

#include <algorithm>
#include <cstddef>

namespace tg::wsq {
namespace {

// Columns are filtered in strips this wide, so that the rows of a strip that
// one output row reads stay in the cache.
constexpr int kColumnStrip = 256;

struct Scratch {
  std::vector<float> line;
  std::vector<float> strip;
};

void FilterRows(float* plane, int width, const Rect& r, const TapProgram& p, Scratch& s) {
  s.line.resize(static_cast<size_t>(r.width));
  const int32_t* first = p.first.data();
  const int32_t* source = p.source.data();
  const float* weight = p.weight.data();
  for (int y = 0; y < r.height; ++y) {
    float* row = plane + static_cast<size_t>(r.y + y) * width + r.x;
    std::copy(row, row + r.width, s.line.begin());
    const float* in = s.line.data();
    for (int o = 0; o < r.width; ++o) {
      float sum = 0.0f;
      for (int32_t t = first[o]; t < first[o + 1]; ++t) sum += weight[t] * in[source[t]];
      row[o] = sum;
    }
  }
}

// The same summation as filterRows, one output row at a time across a strip
// of columns: every element still adds its terms in program order.
void FilterColumnStrip(float* plane, int width, const Rect& r, int x0, int w, const TapProgram& p, Scratch& s) {
  s.strip.resize(static_cast<size_t>(r.height) * w);
  for (int y = 0; y < r.height; ++y) {
    const float* row = plane + static_cast<size_t>(r.y + y) * width + x0;
    std::copy(row, row + w, s.strip.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  for (int o = 0; o < r.height; ++o) {
    float* out = plane + static_cast<size_t>(r.y + o) * width + x0;
    std::fill(out, out + w, 0.0f);
    for (int32_t t = p.first[o]; t < p.first[o + 1]; ++t) {
      const float* in = s.strip.data() + static_cast<size_t>(p.source[t]) * w;
      const float c = p.weight[t];
      for (int x = 0; x < w; ++x) out[x] += c * in[x];
    }
  }
}

void FilterColumns(float* plane, int width, const Rect& r, const TapProgram& p, Scratch& s) {
  for (int x0 = r.x; x0 < r.x + r.width; x0 += kColumnStrip)
    FilterColumnStrip(plane, width, r, x0, std::min(kColumnStrip, r.x + r.width - x0), p, s);
}

bool Empty(const Rect& r) { return r.width <= 0 || r.height <= 0; }

}  // namespace

void Transform_Forward(std::vector<float>& plane, int width, const SubbandLayout& layout, const FilterPair& filters) {
  Scratch s;
  for (const Split& split : layout.splits) {
    const Rect& r = split.area;
    if (Empty(r)) continue;
    FilterRows(plane.data(), width, r, Filters_AnalysisProgram(filters, r.width, split.highFirstX), s);
    FilterColumns(plane.data(), width, r, Filters_AnalysisProgram(filters, r.height, split.highFirstY), s);
  }
}

void Transform_Inverse(std::vector<float>& plane, int width, const SubbandLayout& layout, const FilterPair& filters) {
  Scratch s;
  for (auto it = layout.splits.rbegin(); it != layout.splits.rend(); ++it) {
    const Rect& r = it->area;
    if (Empty(r)) continue;
    FilterColumns(plane.data(), width, r, Filters_SynthesisProgram(filters, r.height, it->highFirstY), s);
    FilterRows(plane.data(), width, r, Filters_SynthesisProgram(filters, r.width, it->highFirstX), s);
  }
}

}  // namespace tg::wsq
