// Warp slots: building a scanner's warps, choosing one for a frame, and
// correcting the frame with it.
#include "tg/legacy/warp.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tg/common/cubic_kernel.hpp"
#include "tg/legacy/scanner_codes.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// Half a pixel count, whole.
constexpr int Half(int v) { return v / 2; }

// Matches only when both identities are marked valid, so an unset cached identity never matches.
bool SameIdentity(const ScannerIdentity& a, const ScannerIdentity& b) {
  return a.kind == b.kind && a.model == b.model && a.family == b.family && a.bytes == b.bytes && a.valid != 0 &&
         b.valid != 0;
}

bool SameOptics(const OpticsParams& a, const OpticsParams& b) {
  // Doubles compare by truncation to ten-thousandths: 1.23451 and 1.23459 both become 12345 and
  // count as equal.
  auto same = [](double x, double y) { return int64_t(x * 10000) == int64_t(y * 10000); };
  return a.sensorWidth == b.sensorWidth && a.sensorHeight == b.sensorHeight && a.elementType == b.elementType &&
         a.firstRow == b.firstRow && same(a.cameraAngle, b.cameraAngle) && same(a.focalLength, b.focalLength) &&
         same(a.prismIndex, b.prismIndex) && same(a.platenOffset, b.platenOffset) &&
         same(a.prismFaceMm, b.prismFaceMm) && same(a.objectDistance, b.objectDistance) &&
         same(a.sensorHeightMm, b.sensorHeightMm) && same(a.axisOffsetMm, b.axisOffsetMm) &&
         same(a.rotationDeg, b.rotationDeg) && same(a.pixelPitchUm, b.pixelPitchUm);
}

// Where one output column of a table row samples the raw row: the raw column
// c (the right neighbour, 1..W), the distance e of the output position from
// column c - 1 and the distance from it to column c.
struct ColumnWalk {
  float halfWidth = 0;
  float pitch = 0;
  float start = 0;
  double step = 0;
  int width = 0;
  int c = 0;

  // Starts at the raw row's left edge plus a small margin when that edge is not left of the
  // centred output span's start; otherwise at the start of the centred span.
  ColumnWalk(const RowWarpTable& t, int row, int warpedWidth)
      : halfWidth(float(Half(t.sensorWidth))), pitch(t.rowPitch[row]), step(t.step), width(t.sensorWidth) {
    const float left = -halfWidth * pitch;
    const double centred = -warpedWidth * t.step / 2;
    start = (left + 1e-6f >= centred) ? left + 1e-5f : float(centred);
  }
  // Output-space position of a raw column at this row's pitch, measured from the half width.
  float Position(int column) const { return (float(column) - halfWidth) * pitch; }
  // Advances to output column x; returns e (0 once c = W) and the distance
  // to column c in *toRight.
  float Advance(int x, float* toRight) {
    // c only moves forward, so a walk must see non-decreasing x; each row builds a fresh
    // ColumnWalk.
    const float out = float(start + x * step);
    while (c < width && Position(c) < out) ++c;
    // Keeps c - 1 a valid column when the first output position lies left of column 0.
    if (c < 1) c = 1;
    const float e = c >= width ? 0.0f : out - Position(c - 1);
    *toRight = Position(c) - out;
    return e;
  }
};

// Blends columns c - 1 and c (clamped) of rows j - 1 and j, each tap weighted by its distances to
// the opposite sides, so e = 0 puts all weight on column c - 1. Needs j >= 1 and c >= 1.
int Bilinear(const uint8_t* raw, int w, int j, int c, float below, float above, float e, float right) {
  const int cr = std::min(c, w - 1);  // at c = W the right column has weight 0
  const uint8_t* up = raw + size_t(j - 1) * size_t(w);
  const uint8_t* down = raw + size_t(j) * size_t(w);
  const float w0 = below * e, w1 = below * right, w2 = above * e, w3 = above * right;
  const float sum = w0 + w1 + w2 + w3;
  // A zero or NaN weight sum falls back to the upper-left tap.
  if (!(sum > 0)) return up[c - 1];
  // The mean truncates; the small lift keeps single-precision error from
  // turning an exact level into the one below (a flat field stays flat).
  const float v =
      (w0 * float(up[cr]) + w1 * float(up[c - 1]) + w2 * float(down[cr]) + w3 * float(down[c - 1])) / sum + 1e-3f;
  return std::clamp(int(v), 0, 255);
}

// Sixteen-tap sum over rows j - 2 to j + 1 and columns c - 2 to c + 1; table weights are stored
// offset by kCubicWeightOffset, each row is divided by the horizontal normaliser and the total by
// the vertical one, then limited to 0..255 and rounded.
int Cubic(const uint8_t* raw, int w, int j, int c, float tx, float ty) {
  const CubicKernelTable& k = Cubic_KernelTableSharp();
  const int ix = Cubic_EntryIndex(tx), iy = Cubic_EntryIndex(ty);
  const uint8_t* hw = k.weights[kCubicHorizontal][ix];
  const uint8_t* vw = k.weights[kCubicVertical][iy];
  const int hn = k.normalisers[kCubicHorizontal][ix];
  int sum = 0;
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = raw + size_t(j - 2 + r) * size_t(w) + (c - 2);
    int h = 0;
    for (int t = 0; t < 4; ++t) h += (hw[t] - kCubicWeightOffset) * row[t];
    sum += h * (vw[r] - kCubicWeightOffset) / hn;
  }
  const float v = std::clamp(float(sum) / float(k.normalisers[kCubicVertical][iy]), 0.0f, 255.0f);
  return int(v + 0.5f);
}

// Fills the margins from the written rectangle by edge replication.
void FillMargins(uint8_t* out, int width, int height, int x0, int y0, int writtenWidth, int writtenHeight) {
  // An empty written area leaves nothing to replicate, so the whole slot is zeroed.
  if (writtenWidth <= 0 || writtenHeight <= 0) {
    std::memset(out, 0, size_t(width) * size_t(height));
    return;
  }
  // Rows are filled first, so the later per-row column fill also fills the corners from the
  // written area's corner pixels.
  for (int y = y0 + writtenHeight; y < height; ++y)
    std::memcpy(out + size_t(y) * width, out + size_t(y0 + writtenHeight - 1) * width, size_t(width));
  for (int y = 0; y < y0; ++y) std::memcpy(out + size_t(y) * width, out + size_t(y0) * width, size_t(width));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out + size_t(y) * width;
    std::memset(row, row[x0], size_t(x0));
    const int right = x0 + writtenWidth;
    std::memset(row + right, row[right - 1], size_t(width - right));
  }
}

// Fills the slot row by row from table rows starting at skipTop, offsetting the written rectangle
// by half the padding, then replicates its edges into the margins.
void RowWarp(const RowWarpTable& t, const WarpSlot& slot, const uint8_t* raw, uint8_t* out, bool cubic) {
  const int w = t.sensorWidth;
  const int x0 = t.padWidth > 0 ? t.padWidth / 2 : 0;
  const int y0 = t.outHeight < slot.height ? t.padHeight / 2 : 0;
  for (int i = t.skipTop; i < t.skipTop + t.outHeight; ++i) {
    const int j = t.sourceRow[i];
    const float above = t.distAbove[i], below = t.distBelow[i];
    const float ty = above / (above + below);
    // The cubic window needs rows j - 2 to j + 1 and columns c - 2 to c + 1, so rectangle edges
    // and any position whose window would leave the frame use the bilinear blend.
    const bool cubicRow = cubic && i >= 1 && i <= t.skipTop + t.outHeight - 3;
    uint8_t* dst = out + size_t(y0 + i - t.skipTop) * slot.width + x0;
    ColumnWalk walk(t, i, t.outWidth);
    for (int x = 0; x < t.outWidth; ++x) {
      float right = 0;
      const float e = walk.Advance(x, &right);
      const int c = walk.c;
      if (cubicRow && x >= 1 && x <= t.outWidth - 3 && (j - 2) * w + c - 2 >= 0 && c + 1 < w) {
        // e / pitch is the fraction of a raw column between c - 1 and the output position.
        dst[x] = uint8_t(Cubic(raw, w, j, c, e / walk.pitch, ty));
      } else {
        dst[x] = uint8_t(Bilinear(raw, w, j, c, below, above, e, right));
      }
    }
  }
  FillMargins(out, slot.width, slot.height, x0, y0, t.outWidth, t.outHeight);
}

// Precomputes, for each written output pixel, the raw offset and 8-bit fractions MapWarp blends,
// optionally rotating each source point about (w / 2, h / 4).
void BuildPixelMap(const RowWarpTable& t, const WarpSlot& slot, double rotationDeg, std::vector<PixelMapEntry>& map) {
  map.assign(size_t(slot.width) * size_t(slot.height), PixelMapEntry{});
  const int w = t.sensorWidth, h = t.sensorHeight;
  const int x0 = t.padWidth > 0 ? t.padWidth / 2 : 0;
  const int y0 = t.outHeight < slot.height ? t.padHeight / 2 : 0;
  const float cosR = std::cos(float(rotationDeg * M_PI / 180)), sinR = std::sin(float(rotationDeg * M_PI / 180));
  const int midX = w / 2, quarterY = h / 4;
  const float cx = float(midX), cy = float(quarterY);
  for (int i = t.skipTop; i < t.skipTop + t.outHeight; ++i) {
    const int j = t.sourceRow[i];
    const float ty = t.distAbove[i] / (t.distAbove[i] + t.distBelow[i]);
    // The walk spans cropLeft extra columns on each side and each lookup starts cropLeft in, so
    // that many columns are dropped at the left.
    ColumnWalk walk(t, i, t.outWidth + 2 * t.cropLeft);
    for (int x = 0; x < t.outWidth; ++x) {
      float right = 0;
      const float e = walk.Advance(x + t.cropLeft, &right);
      // Column position plus one, so the blend's left tap is p[-1] and its right tap p[0].
      float px = float(walk.c - 1) + e / walk.pitch + 1;  // column + 1
      float py = float(j - 1) + ty;
      if (rotationDeg != 0) {
        const float dx = px - cx, dy = py - cy;
        px = std::max(0.0f, cx + dx * cosR - dy * sinR);
        py = std::max(0.0f, cy + dx * sinR + dy * cosR);
      }
      // Keep the 2 x 2 neighbourhood (row, column - 1) .. (row + 1, column) inside the frame.
      const int col = std::clamp(int(px), 1, w - 1);
      const int row = std::clamp(int(py), 0, h - 2);
      const float fx = std::clamp(px - float(col), 0.0f, 1.0f);
      const float fy = std::clamp(py - float(row), 0.0f, 1.0f);
      PixelMapEntry& entry = map[size_t(y0 + i - t.skipTop) * slot.width + size_t(x0 + x)];
      entry.offset = row * w + col;
      // Fractions scale to 0..255 by truncation, so 0.5 becomes 127.
      entry.fx = uint8_t(fx * 255);
      entry.fy = uint8_t(fy * 255);
    }
  }
}

// Blends each entry's four taps with 255-scaled weights and truncates, so fx = fy = 0 returns
// p[-1] exactly. Entries with negative offsets are skipped before the margins are filled.
void MapWarp(const RowWarpTable& t, const WarpSlot& slot, const std::vector<PixelMapEntry>& map, const uint8_t* raw,
             uint8_t* out) {
  const int w = t.sensorWidth;
  for (size_t n = 0; n < map.size(); ++n) {
    const PixelMapEntry& m = map[n];
    if (m.offset < 0) continue;
    const uint8_t* p = raw + m.offset;
    const int fx = m.fx, fy = m.fy;
    const int sum =
        (255 - fx) * (255 - fy) * p[-1] + fx * (255 - fy) * p[0] + (255 - fx) * fy * p[w - 1] + fx * fy * p[w];
    out[n] = uint8_t(sum / (255 * 255));
  }
  const int x0 = t.padWidth > 0 ? t.padWidth / 2 : 0;
  const int y0 = t.outHeight < slot.height ? t.padHeight / 2 : 0;
  FillMargins(out, slot.width, slot.height, x0, y0, t.outWidth, t.outHeight);
}

// The family the warps are built for: Veyra-C and Veyra-C-PIV serve as
// Veyra-B, Veyra-E as Veyra-D, while no resolution or 569 is chosen.
int BuildFamily(int family, int chosenDpi) {
  const bool as569 = chosenDpi < 0 || chosenDpi == 569;
  if ((family == kFamilyVeyraC || family == kFamilyVeyraCPiv) && as569) return kFamilyVeyraB;
  if (family == kFamilyVeyraE && as569) return kFamilyVeyraD;
  return family;
}

// Builds full-resolution warps first, then preview warps, stopping at the first failure with the
// slots built so far kept. Order matters, since Warp_FindSlot takes the first slot that matches.
int BuildFamilyWarps(OpticsState& state, const OpticsParams& optics, int family) {
  const bool perPixel = family == kFamilyLargeArea1600 || family == kFamilyLargeArea640;
  ResolutionRow first;
  Resolution_FirstRow(family, &first);
  ResolutionRow special;
  // A special sensor size gets a single 569 ppi warp of 400 x 560 in place of the per-resolution
  // rows.
  const bool isSpecial = Resolution_SpecialSize(family, optics.sensorWidth, optics.sensorHeight, &special) == 1;
  WarpBuildOptions options;
  options.pixelMap = perPixel;
  if (isSpecial) {
    if (int s = Warp_Build(state, optics, 569, 400, 560, options)) return s;
  } else {
    // Resolutions the family has no row for are skipped without error.
    for (int ppi : {500, 569, 1000}) {
      ResolutionRow row;
      if (Resolution_Row(family, ppi, &row) != 0) continue;
      if (int s = Warp_Build(state, optics, row.ppi, row.width, row.height, options)) return s;
    }
  }

  // Preview warps.
  OpticsParams half = optics;
  half.sensorWidth = optics.sensorWidth / 2;
  half.sensorHeight = optics.sensorHeight / 2;
  // This family's previews come from halved and quartered sensors with subsampling, both at the
  // first row's resolution and size, and nothing further is built.
  if (family == kFamilyOstrinPro) {
    WarpBuildOptions sub;
    sub.subsampleAcross = sub.subsampleDown = 2;
    if (int s = Warp_Build(state, half, first.ppi, first.width, first.height, sub)) return s;
    OpticsParams quarter = optics;
    quarter.sensorWidth = optics.sensorWidth / 4;
    quarter.sensorHeight = optics.sensorHeight / 4;
    sub.subsampleAcross = sub.subsampleDown = 4;
    return Warp_Build(state, quarter, first.ppi, first.width, first.height, sub);
  }
  // Half-size previews double the pixel pitch and halve resolution and target size: a 500 ppi row
  // of 800 x 750 gives a 250 ppi, 400 x 375 warp.
  half.pixelPitchUm = optics.pixelPitchUm * 2;
  if (perPixel) half.firstRow = optics.firstRow / 2;
  const ResolutionRow base = isSpecial ? special : first;
  if (int s = Warp_Build(state, half, base.ppi / 2, base.width / 2, base.height / 2, options)) return s;
  if ((family == kFamilyVeyraB && !isSpecial) || family == kFamilyVeyraD || family == kFamilyVeyraC ||
      family == kFamilyVeyraE) {
    ResolutionRow other;
    // Adds the other of 500 and 569 ppi, also at half scale, when the family has that row.
    if (Resolution_Row(family, first.ppi == 569 ? 500 : 569, &other) == 0) {
      if (int s = Warp_Build(state, half, other.ppi / 2, other.width / 2, other.height / 2, options)) return s;
    }
  }
  // A half-width warp at half resolution and size, subsampled across only.
  if (family == kFamilyOstrin || family == kFamilyOstrin1000) {
    OpticsParams narrow = optics;
    narrow.sensorWidth = optics.sensorWidth / 2;
    WarpBuildOptions sub;
    sub.subsampleAcross = 2;
    return Warp_Build(state, narrow, first.ppi / 2, first.width / 2, first.height / 2, sub);
  }
  return 0;
}

// The optics raise an odd sensor width to even, so the warps of full frames
// are built for that: a frame of odd width without a warp of its own is
// corrected as one a column wider.
int EvenWidth(int width) { return width > 0 && width % 2 != 0 ? width + 1 : width; }

// The frame a column wider, its last column repeated.
std::vector<uint8_t> WidenByOneColumn(const uint8_t* raw, int width, int height) {
  // Needs width >= 1, as row[width - 1] is read.
  std::vector<uint8_t> out(size_t(width + 1) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = raw + size_t(y) * size_t(width);
    uint8_t* to = out.data() + size_t(y) * size_t(width + 1);
    std::memcpy(to, row, size_t(width));
    to[width] = row[width - 1];
  }
  return out;
}

}  // namespace

// All kWarpSlots tables live in one heap allocation made with the state.
OpticsState::OpticsState() : tables(std::make_unique<std::array<RowWarpTable, kWarpSlots>>()) {}

// Reserves the next slot and table, builds with the thin-lens model when there is no subsampling
// and a positive object distance and with the standard model otherwise, and gives the slot back on
// failure. A pixel-map request is refused before reserving when no map is free, so it never needs
// rollback.
int Warp_Build(OpticsState& state, const OpticsParams& optics, int ppi, int targetWidth, int targetHeight,
               const WarpBuildOptions& options) {
  if (Optics_CheckRanges(optics) != 0) return kOpticsOutOfRange;
  if (state.slotCount >= kWarpSlots) return kWarpNoSlot;
  if (options.pixelMap && state.mapCount >= kPixelMaps) return kWarpNoSlot;
  const int index = state.slotCount++;
  WarpSlot& slot = state.slots[size_t(index)];
  // The table index equals the slot index; map -1 marks a slot corrected by RowWarp.
  slot = WarpSlot{index, -1, ppi, targetWidth, targetHeight};
  RowWarpTable& table = (*state.tables)[size_t(index)];
  table = RowWarpTable{};
  const bool thinLens = options.subsampleAcross == 1 && options.subsampleDown == 1 && optics.objectDistance > 0;
  const int status = thinLens ? Model_ThinLens(optics, ppi, targetWidth, targetHeight, table)
                              : Model_Standard(optics, ppi, targetWidth, targetHeight, options.subsampleAcross,
                                               options.subsampleDown, table);
  // A table that cannot feed its output rows (skipped rows beyond the built
  // ones) is as short as one that misses the target.
  const int result = (status == 0 && table.skipTop + table.outHeight > table.rows) ? kWarpNoFit : status;
  if (result != 0) {
    --state.slotCount;
    return result;
  }
  if (options.pixelMap) {
    slot.map = state.mapCount++;
    BuildPixelMap(table, slot, optics.rotationDeg, state.maps[size_t(slot.map)]);
  }
  return 0;
}

int Optics_EnsureWarps(OpticsState& state, const OpticsParams& optics, const ScannerIdentity& identity) {
  if (state.warpsBuilt && SameIdentity(state.identity, identity) && SameOptics(state.optics, optics)) return 0;
  // Cleared first so any failure below leaves the cache marked stale with a partial set of slots.
  state.warpsBuilt = false;
  const int family = BuildFamily(identity.family, state.chosenDpi);
  ResolutionRow first;
  if (Resolution_FirstRow(family, &first) != 0) return kOpticsNoRow;
  state.defaultDpi = first.ppi;
  state.slotCount = 0;
  state.mapCount = 0;
  // Pixel maps are cleared along with the counts so maps from an earlier build are not reused.
  for (auto& map : state.maps) map.clear();
  Cubic_KernelTableSharp();
  if (int s = BuildFamilyWarps(state, optics, family)) return s;
  state.identity = identity;
  state.optics = optics;
  state.warpsBuilt = true;
  return 0;
}

int Optics_CurrentDpi(const OpticsState& state) { return state.chosenDpi > 0 ? state.chosenDpi : state.defaultDpi; }

// Refused while defaultDpi is negative. -1 returns to the default; other values are accepted only
// where the family offers them: 500 or 569 for kFamilyVeyraC, kFamilyVeyraE and kFamilyVeyraCPiv,
// 500 or 1000 for kFamilyOstrinPro. BuildFamily reads chosenDpi at the next rebuild.
int Optics_SetOutputDpi(OpticsState& state, int family, int ppi) {
  if (state.defaultDpi < 0) return VANTY_ERR_ARGUMENT;
  // A request equal to the current value succeeds even where it would not be offered.
  if (ppi == Optics_CurrentDpi(state)) return 0;
  if (ppi == -1) {
    state.chosenDpi = -1;
    return 0;
  }
  bool offered = false;
  if (family == kFamilyVeyraC || family == kFamilyVeyraE || family == kFamilyVeyraCPiv) {
    offered = ppi == 500 || ppi == 569;
  }
  if (family == kFamilyOstrinPro) offered = ppi == 500 || ppi == 1000;
  if (!offered) return VANTY_ERR_ARGUMENT;
  state.chosenDpi = ppi;
  return 0;
}

int Warp_FindSlot(const OpticsState& state, int ppi, int rawWidth, int rawHeight, int* slot) {
  // A warp of the frame's own width first, then one of its width raised to even.
  for (int width : {rawWidth, EvenWidth(rawWidth)})
    for (int s = 0; s < state.slotCount; ++s) {
      const WarpSlot& ws = state.slots[size_t(s)];
      const RowWarpTable& t = (*state.tables)[size_t(ws.table)];
      if (t.sensorWidth != width || t.sensorHeight != rawHeight) continue;
      // A slot matches the requested resolution or, except at 1000 ppi, half of it, which is how a
      // 500 ppi request finds a 250 ppi preview warp.
      if (ws.ppi == ppi || (ppi != 1000 && ws.ppi == ppi / 2)) {
        *slot = s;
        return 0;
      }
    }
  return kStatusNoWarp;
}

int Warp_FindCurrentSlot(const OpticsState& state, int rawWidth, int rawHeight, int* slot) {
  return Warp_FindSlot(state, Optics_CurrentDpi(state), rawWidth, rawHeight, slot);
}

// With raw or out null only the output size is reported. An odd-width frame uses an even-width
// table by repeating its last column; pixel-map slots ignore the cubic request, and cubic is used
// only at 500 ppi on sensors no larger than 1000 x 1000.
int Warp_Correct(const OpticsState& state, const uint8_t* raw, uint8_t* out, int rawWidth, int rawHeight, int* outWidth,
                 int* outHeight, int cubic, int ppi) {
  int index = 0;
  if (Warp_FindSlot(state, ppi, rawWidth, rawHeight, &index) != 0) return kStatusNoWarp;
  const WarpSlot& slot = state.slots[size_t(index)];
  const RowWarpTable& t = (*state.tables)[size_t(slot.table)];
  *outWidth = slot.width;
  *outHeight = slot.height;
  if (raw == nullptr || out == nullptr) return 0;
  std::vector<uint8_t> widened;
  if (t.sensorWidth == EvenWidth(rawWidth) && t.sensorWidth != rawWidth && rawHeight > 0) {
    widened = WidenByOneColumn(raw, rawWidth, rawHeight);
    raw = widened.data();
    ++rawWidth;
  }
  if (rawWidth != t.sensorWidth || rawHeight != t.sensorHeight) return kStatusWarpSize;
  if (slot.map >= 0) {
    MapWarp(t, slot, state.maps[size_t(slot.map)], raw, out);
    return 0;
  }
  const bool useCubic = cubic == 1 && slot.ppi == 500 && t.sensorWidth <= 1000 && t.sensorHeight <= 1000;
  RowWarp(t, slot, raw, out, useCubic);
  return 0;
}

// Maps a sensor point to the slot's output coordinates, giving 0, 0 for an invalid slot or empty
// table. Negative x results are clamped to 0; y is not.
void Warp_MapSensorPoint(const OpticsState& state, int slot, float x, float y, float* outX, float* outY) {
  *outX = 0;
  *outY = 0;
  if (slot < 0 || slot >= state.slotCount) return;
  const RowWarpTable& t = (*state.tables)[size_t(state.slots[size_t(slot)].table)];
  if (t.sensorWidth < 1 || t.sensorHeight < 1 || t.rows < 1) return;
  // Output row i samples the sensor at (sourceRow - 1) + its fraction; the
  // point lands between the two output rows whose sensor positions enclose it
  // (a unit slope beyond the first or last row).
  auto sensorRow = [&](int i) {
    return float(t.sourceRow[i] - 1) + t.distAbove[i] / (t.distAbove[i] + t.distBelow[i]);
  };
  // The search goes at most 99 rows past the output height and never past the last built row.
  const int limit = std::min(t.outHeight + 99, t.rows - 1);
  int i = 0;
  while (i < limit && sensorRow(i) <= y) ++i;
  float position = 0;
  if (i == 0 || sensorRow(i) <= y) {
    position = float(i) + (y - sensorRow(i));
  } else {
    const float lo = sensorRow(i - 1), hi = sensorRow(i);
    position = float(i - 1) + (hi > lo ? (y - lo) / (hi - lo) : 0.0f);
  }
  *outY = position - float(t.skipTop);
  const int midSensor = t.sensorWidth / 2, midOut = t.outWidth / 2;
  // x scales about the centres by this row's pitch over the output step, so a point at the sensor
  // centre maps to the output centre.
  const float mapped = float((x - float(midSensor)) * t.rowPitch[i] / t.step + midOut);
  *outX = mapped < 0 ? 0 : mapped;
}

}  // namespace tg::legacy
