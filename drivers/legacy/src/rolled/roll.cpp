/*
 * Rolled-fingerprint composition. Each frame is measured for finger presence and column, and that
 * column gives a predicted roll edge that only moves forward. Ahead of the edge the composite is
 * merged towards the darker value, which freezes what the finger has passed. The rolled image is
 * the composite, or the last frame min-merged with it, warp-corrected, with the edge column hidden
 * in the low bits of the first sixteen output pixels. All functions share one RollState, which
 * Roll_Start must prepare first.
 */
#include "rolled/roll.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tg/legacy/measure.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// sqrt(k / 10) for k = 0..10.
constexpr float kSqrtTenths[11] = {0.0f,       0.3162278f, 0.4472136f, 0.5477226f, 0.6324555f, 0.7071068f,
                                   0.7745967f, 0.8366600f, 0.8944272f, 0.9486833f, 1.0f};

// f * sqrt(a / f), from the table interpolated linearly at 10 a / f.
float RootScale(int a, int f) {
  // For a=75, f=300: t=2.5, k=2, frac=0.5, giving 0.4472136+0.5*0.100509=0.4974681, so the result
  // is 149.24.
  if (f <= 0) return 0.0f;
  const float t = 10.0f * float(a) / float(f);
  // These clamps keep k+1 within the table's eleven entries.
  if (t >= 10.0f) return float(f);
  if (t <= 0.0f) return 0.0f;
  const int k = int(t);
  const float frac = t - float(k);
  return float(f) * (kSqrtTenths[k] + frac * (kSqrtTenths[k + 1] - kSqrtTenths[k]));
}

bool FitsComposite(const RollState& state, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const size_t pixels = size_t(width) * size_t(height);
  // A RollState that was never started has an empty composite, so every frame is refused.
  return pixels <= kRollCompositeCapacity && pixels <= state.composite.size();
}

}  // namespace

void Roll_Start(RollState& state) {
  // The composite is sized once to the full capacity, so any frame that passes FitsComposite fits;
  // 255 is white.
  state.composite.assign(kRollCompositeCapacity, 255);
  state.column = 0;
  state.direction = 0;
  state.contrast = 0;
}

int Roll_FingerColumn(const uint8_t* frame, int width, int height, int block, int* presence, int* column) {
  *presence = 0;
  *column = 0;
  if (block < 2) return kRollNoFinger;
  // Sampling starts one block in from each border. For block 16, the half-size given to the
  // contrast measure is 8.
  const int half = std::min(16, block / 2);
  int64_t sum = 0, weighted = 0, strong = 0;
  int count = 0;
  for (int y = block; y < height - block; y += block) {
    for (int x = block; x < width - block; x += block) {
      const int c = Measure_BlockContrast(frame, width, x, y, half);
      sum += c;
      ++count;
      // Only blocks with contrast of at least 121 place the column; weaker blocks count towards
      // presence alone.
      if (c >= 121) {
        weighted += int64_t(x) * c;
        strong += c;
      }
    }
  }
  if (count == 0) return kRollNoFinger;
  // Presence is (mean/10)^2; a mean contrast of 30 gives 9, and any mean above about 159.7 caps at
  // 255.
  const double tenth = double(sum) / count / 10.0;
  *presence = int(std::min(255.0, tenth * tenth));
  // Presence keeps its computed value here, even though the column stays 0.
  if (*presence <= 2) return kRollNoFinger;
  if (strong > 0) *column = block / 2 + int(weighted / strong);
  return 0;
}

int Roll_PredictEdge(int fingerColumn, int width, int direction) {
  const int half = width / 2;
  // Travel is the distance from the side the roll started on.
  const int travel = direction > 0 ? fingerColumn : width - fingerColumn;
  float edge;
  // First half, rolling forward: the edge is max(0, 2t−S(t)). For width 600, finger 150:
  // 300−212.13=87.87, plus 16, gives 103.
  if (travel < half) {
    edge = float(fingerColumn) -
           float(direction) * (float(travel) - std::max(0.0f, 2.0f * float(travel) - RootScale(travel, half)));
  } else {
    // Second half: finger 330 gives 300+S(30)=394.87, so the edge is 410.
    edge = float(half) + float(direction) * RootScale(travel - half, half);
  }
  return std::clamp(int(edge) + 16 * direction, 0, width);
}

void Roll_BlendBand(uint8_t* composite, const uint8_t* frame, int width, int height, int band, int oldColumn,
                    int direction) {
  const int o = std::clamp(oldColumn, 0, width);
  // For band 4 from column 4: a=8, and x=5 becomes (1·100+3·200)/4=175 when the composite is 200
  // and the frame is 100. When a equals o, the fade loop never runs, so nothing divides by zero.
  const int a = std::clamp(o + band * direction, 0, width - 1);
  for (int y = 0; y < height; ++y) {
    uint8_t* c = composite + size_t(y) * size_t(width);
    const uint8_t* f = frame + size_t(y) * size_t(width);
    if (direction > 0) {
      for (int x = o; x < a; ++x) {
        const int m = std::min(c[x], f[x]);
        c[x] = uint8_t(((x - o) * m + (a - x) * c[x]) / (a - o));
      }
      for (int x = a; x < width; ++x) c[x] = std::min(c[x], f[x]);
    } else {
      for (int x = a; x < o; ++x) {
        const int m = std::min(c[x], f[x]);
        c[x] = uint8_t(((o - x) * m + (x - a) * c[x]) / (o - a));
      }
      for (int x = 0; x <= a; ++x) c[x] = std::min(c[x], f[x]);
    }
  }
}

void Roll_MinMerge(uint8_t* frame, const uint8_t* composite, int width, int height, int column, int direction) {
  const int k = std::clamp(column, 0, width);
  for (int y = 0; y < height; ++y) {
    uint8_t* f = frame + size_t(y) * size_t(width);
    const uint8_t* c = composite + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      // With direction 0, no column counts as behind, so the whole frame takes the darker values.
      const bool behind = direction > 0 ? x < k : direction < 0 ? x >= k : false;
      f[x] = behind ? c[x] : std::min(f[x], c[x]);
    }
  }
}

int Roll_MergeMeasured(RollState& state, const uint8_t* frame, int width, int height, int fingerColumn, int presence) {
  if (!FitsComposite(state, width, height)) return VANTY_ERR_ARGUMENT;
  // The contrast is recorded even for frames too faint to merge, and Roll_RolledImage later tests
  // it.
  state.contrast = presence;
  if (presence < kRollMinPresence) return 0;
  uint8_t* composite = state.composite.data();
  const size_t pixels = size_t(width) * size_t(height);
  if (state.direction == 0) {
    // The roll starts only once the finger is at least width/4 from the middle. A finger left of
    // the middle rolls towards higher columns from column 0.
    if (std::abs(fingerColumn - width / 2) < width / 4) return 0;  // still near the middle
    std::memcpy(composite, frame, pixels);
    state.direction = fingerColumn < width / 2 ? 1 : -1;
    state.column = state.direction > 0 ? 0 : width - 1;
    return 0;
  }
  const int edge = Roll_PredictEdge(fingerColumn, width, state.direction);
  const int gap = std::abs(state.column - edge);
  // For width 600 the step is 10. An edge at 380 predicted at 410 blends a 10-column band; from
  // 399 (gap 11) the band is the whole gap.
  const int step = width / 60;
  const bool ahead = state.direction > 0 ? edge > state.column : edge < state.column;
  if (gap <= step || !ahead) return 0;
  if (state.column != 0 && state.column != width - 1) {
    Roll_BlendBand(composite, frame, width, height, gap > 2 * step ? step : gap, state.column, state.direction);
    state.column = edge;
  } else {
    for (size_t i = 0; i < pixels; ++i) composite[i] = std::min(composite[i], frame[i]);
    state.column = (edge + state.column) / 2;
  }
  return 0;
}

int Roll_MergeFrame(RollState& state, const uint8_t* frame, int width, int height) {
  if (!FitsComposite(state, width, height)) return VANTY_ERR_ARGUMENT;
  int presence = 0, column = 0;
  // The returned status is ignored; a presence of 2 or less is below kRollMinPresence, so the
  // merge changes nothing.
  Roll_FingerColumn(frame, width, height, 16, &presence, &column);
  return Roll_MergeMeasured(state, frame, width, height, column, presence);
}

void Roll_WriteColumn(uint8_t* image, int column) {
  // Bit i of the column replaces bit 0 of pixel i, so the image needs at least 16 pixels.
  for (int i = 0; i < 16; ++i) image[i] = uint8_t((image[i] & ~1) | ((column >> i) & 1));
}

int Roll_ReadColumn(const uint8_t* image) {
  int column = 0;
  for (int i = 0; i < 16; ++i) column |= (image[i] & 1) << i;
  return column;
}

int Roll_RolledImage(const RollState& state, const OpticsState& optics, uint8_t* frame, int width, int height,
                     uint8_t* out, int* outWidth, int* outHeight) {
  if (!FitsComposite(state, width, height)) return VANTY_ERR_ARGUMENT;
  const int ppi = Optics_CurrentDpi(optics);
  // A null output asks only for the corrected size.
  if (out == nullptr) return Warp_Correct(optics, nullptr, nullptr, width, height, outWidth, outHeight, 1, ppi);
  const uint8_t* source = state.composite.data();
  if (state.contrast >= kRollMinContrast) {
    // The last frame is overwritten in place and becomes the source.
    Roll_MinMerge(frame, state.composite.data(), width, height, state.column, state.direction);
    source = frame;
  }
  const int status = Warp_Correct(optics, source, out, width, height, outWidth, outHeight, 1, ppi);
  if (status != 0) return status;
  // The edge is scaled to the output width: 436 in an 872-wide frame gives 250 at width 500.
  if (*outWidth * *outHeight >= 16) Roll_WriteColumn(out, *outWidth * state.column / width);
  return 0;
}

void Roll_MarkCorrected(const RollState& state, const OpticsState& optics, int width, int height, uint8_t* out) {
  int slot = 0;
  // Without a warp slot for this frame size, the image is left unmarked.
  if (Warp_FindCurrentSlot(optics, width, height, &slot) != 0) return;
  float x = 0, y = 0;
  Warp_MapSensorPoint(optics, slot, float(state.column), 0.0f, &x, &y);
  Roll_WriteColumn(out, int(x));
}

}  // namespace tg::legacy
