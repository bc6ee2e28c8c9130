/*
 * Turns a scanner's raw frame into an upright image and then runs the per-frame correction chain
 * on it. Image_Orient gets the frame size for the requested kind from Image_FrameSize and picks a
 * layout from the element type and protocol variant through LayoutFor. It then rewrites the raw
 * bytes into out by transposing, flipping, mirroring or copying. The result goes to Image_Steps,
 * which may equalise the four pixel phases, capture a background from an empty-platen frame, and
 * then either enhance the frame or subtract the background and apply contrast. The background and
 * contrast tables the chain needs live in the ImageStepsState passed through.
 */
#include "tg/legacy/orient.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tg/legacy/background.hpp"
#include "tg/legacy/enhance.hpp"
#include "tg/legacy/measure.hpp"
#include "tg/legacy/scanner_codes.hpp"

namespace tg::legacy {

// Unknown kinds yield 0 x 0, which Image_Orient rejects as a short frame; quarter frames are half
// the preview size in each direction.
void Image_FrameSize(const ScannerImageInfo& info, int kind, int* width, int* height) {
  switch (kind) {
    case kFrameFull:
      *width = info.sensorWidth, *height = info.sensorHeight;
      return;
    case kFramePreview:
      *width = info.previewWidth, *height = info.previewHeight;
      return;
    case kFrameFullHeight:
      *width = info.previewWidth, *height = info.sensorHeight;
      return;
    case kFrameQuarter:
      *width = info.previewWidth / 2, *height = info.previewHeight / 2;
      return;
    default:
      *width = *height = 0;
  }
}

// Levels up to 50 become 0 and the rest are stretched by 1.5 with rounding, saturating at 255: 51
// gives (3 + 1) / 2 = 2, 100 gives 151 / 2 = 75, and 220 already gives 511 / 2 = 255.
uint8_t Orient_StretchLevel(int v) {
  if (v <= 50) return 0;
  return uint8_t(std::min(255, (3 * (v - 50) + 1) / 2));
}

namespace {

enum class Layout { Transpose, TransposeStretch, TransposeFlip, TransposeHalfTurn, Copy, Mirror, Flip, Nothing };

// The element types in the first switch keep their layout on every protocol variant; only the
// remaining types depend on kVariantGrab, where any type not named there falls to a half turn.
Layout LayoutFor(int elementType, int variant) {
  switch (elementType) {
    case kElement316x376:
    case kElement428x376Turned:
      return Layout::TransposeStretch;
    case kElementHostGain:
      return Layout::TransposeFlip;
    case kElement424x508:
      return Layout::TransposeHalfTurn;
    case kElement1188x780:
      return Variant_AfterPaced(variant) ? Layout::Mirror : Layout::Nothing;
    default:
      break;
  }
  if (variant == kVariantGrab) {
    switch (elementType) {
      case kElement312x372Turned:
        return Layout::Transpose;
      case kElement312x372Flipped:
        return Layout::Flip;
      case kElement336x400:
        return Layout::Mirror;
      default:
        return Layout::TransposeHalfTurn;
    }
  }
  if (elementType == kElement608x720) return Layout::Mirror;
  if (elementType == kElement2048x1328) return Layout::Copy;
  return Layout::Transpose;
}

}  // namespace

// True for every layout whose raw lines are output columns, so callers can tell the raw frame has
// width and height swapped.
bool Image_RawTransposed(const ScannerImageInfo& info) {
  switch (LayoutFor(info.elementType, info.protocolVariant)) {
    case Layout::Transpose:
    case Layout::TransposeStretch:
    case Layout::TransposeFlip:
    case Layout::TransposeHalfTurn:
      return true;
    default:
      return false;
  }
}

int Image_Orient(ImageStepsState& st, const uint8_t* raw, size_t rawSize, uint8_t* out, size_t outSize, int kind,
                 PhaseRecord* phase, const StepOptions& options) {
  int w = 0, h = 0;
  Image_FrameSize(st.scanner, kind, &w, &h);
  const size_t n = size_t(w) * size_t(h);
  // Both buffers must hold at least w * h bytes; the check runs before any write, so a short
  // buffer leaves out untouched.
  if (w <= 0 || h <= 0 || rawSize < n || outSize < n) return kOrientShortFrame;
  const Layout layout = LayoutFor(st.scanner.elementType, st.scanner.protocolVariant);
  // Raw frames "W lines of H" hold line i (output column i) as H bytes.
  switch (layout) {
    case Layout::Transpose:
    case Layout::TransposeStretch:
    case Layout::TransposeFlip:
    case Layout::TransposeHalfTurn:
      // Raw byte j of line i lands at row j, column i; TransposeFlip mirrors the row index and
      // TransposeHalfTurn mirrors both, so with w = 4 and h = 3 the byte at i = 0, j = 0 goes to
      // row 2, column 3 under a half turn.
      for (int i = 0; i < w; ++i) {
        const uint8_t* line = raw + size_t(i) * h;
        for (int j = 0; j < h; ++j) {
          uint8_t v = line[j];
          int r = j, c = i;
          if (layout == Layout::TransposeStretch) v = Orient_StretchLevel(v);
          if (layout == Layout::TransposeFlip) r = h - 1 - j;
          if (layout == Layout::TransposeHalfTurn) r = h - 1 - j, c = w - 1 - i;
          out[size_t(r) * w + c] = v;
        }
      }
      break;
    case Layout::Copy:
      std::memcpy(out, raw, n);
      break;
    case Layout::Mirror:
      // Rows are read at the frame's own width: for element type 14 that is
      // W for full frames, W/2 for kinds 2 and 3, and W/4 for quarter frames
      // (kind 4), whose W/4 x H/4 bytes hold no longer row.
      for (int r = 0; r < h; ++r) std::reverse_copy(raw + size_t(r) * w, raw + size_t(r + 1) * w, out + size_t(r) * w);
      break;
    case Layout::Flip:
      // Raw row r becomes output row h - 1 - r, an upside-down copy with columns kept in order.
      for (int r = 0; r < h; ++r) std::memcpy(out + size_t(h - 1 - r) * w, raw + size_t(r) * w, size_t(w));
      break;
    case Layout::Nothing:
      // Element type 14 on protocol variant 1 delivers nothing usable.
      std::memset(out, 0, n);
      // Returns before Image_Steps, so a zeroed frame never reaches background capture or
      // contrast.
      return 0;
  }
  Image_Steps(st, out, kind, w, h, phase, options);
  return 0;
}

// Evens out the four pixel positions of each 2 x 2 cell: measured per-position means feed a
// running average in record, and each position is shifted by the rounded gap between the overall
// mean and its own. Returns false, changing nothing, when both measurements report no imbalance.
bool Image_EqualisePhases(uint8_t* frame, int w, int h, PhaseRecord& record) {
  QuadMeans q = Measure_QuadImbalance(frame, w, h, w / 2, h / 2);
  if (q.imbalance == 0) q = Measure_QuadImbalance(frame, w, h, w / 4, 3 * h / 4);
  if (q.imbalance == 0) return false;
  // The history is extended only while the first stored sum exceeds 128 and a frame is already
  // counted; otherwise it restarts from this frame.
  if (record.sums[0] > 128 && record.count > 0) {
    for (int p = 0; p < 4; ++p) record.sums[p] += float(q.mean[p]);
    ++record.count;
  } else {
    for (int p = 0; p < 4; ++p) record.sums[p] = float(q.mean[p]);
    record.count = 1;
  }
  float means[4];
  for (int p = 0; p < 4; ++p) means[p] = record.sums[p] / float(record.count);
  // After more than 100 frames the sums collapse to their means with count 1, so the history stops
  // outweighing new frames.
  if (record.count > 100) {
    for (int p = 0; p < 4; ++p) record.sums[p] = means[p];
    record.count = 1;
  }
  const float all = (means[0] + means[1] + means[2] + means[3]) / 4;
  int shift[4];
  // Example: means 100, 104, 96, 100 give an overall 100 and shifts 0, -4, 4, 0.
  for (int p = 0; p < 4; ++p) shift[p] = int(std::lround(all - means[p]));
  // Position p sits at row p / 2 and column p % 2 of each cell; an odd last row or column forms no
  // full cell and is left as it is.
  for (int y = 0; y + 1 < h; y += 2) {
    uint8_t* rows[2] = {frame + size_t(y) * w, frame + size_t(y + 1) * w};
    for (int x = 0; x + 1 < w; x += 2)
      for (int p = 0; p < 4; ++p) {
        uint8_t& v = rows[p / 2][x + p % 2];
        v = uint8_t(std::clamp(v + shift[p], 0, 255));
      }
  }
  return true;
}

// Order matters: phase equalisation, then background capture, then either enhancement or
// background subtraction followed by contrast. Nothing runs with compensation off, and until a
// background exists only phase equalisation can happen.
void Image_Steps(ImageStepsState& st, uint8_t* frame, int kind, int w, int h, PhaseRecord* phase,
                 const StepOptions& options) {
  if (!st.compensationOn) return;
  const ScannerClasses cls = Image_Classes(st.scanner);
  const bool full = kind == kFrameFull;
  if (full && cls.ostrinLine && phase) Image_EqualisePhases(frame, w, h, *phase);
  if (!st.backgroundTaken) {
    // Only a full frame that looks like an empty platen can supply the background, and the
    // contrast tables are rebuilt from it at once.
    if (full && Background_IsEmptyPlaten(st, frame, w, h)) {
      Background_FromFrame(st, frame, w, h);
      Contrast_BuildTables(st, st.contrastLevel);
    }
    if (!st.backgroundTaken) return;
  }
  const size_t n = size_t(w) * size_t(h);
  // The stored background must cover the full sensor size even when this frame is a smaller kind.
  if (st.lightBackground.size() < size_t(st.scanner.sensorWidth) * size_t(st.scanner.sensorHeight) ||
      st.scanner.sensorWidth <= 0 || n == 0)
    return;
  // Enhancement replaces subtraction and contrast entirely; it is skipped when any of the three
  // option flags is set.
  if (full && cls.ostrinLine && !options.rollMode && !options.rolledTransfer && !options.lastImage1000 &&
      Enhance_Applies(w, h)) {
    Enhance_Frame(st, frame, w, h, cls.kneeContrast);
    return;
  }
  // Non-full frames of this element type get rows 1 to 7 overwritten with row 8 before
  // subtraction; row 0 is kept.
  if (!full && st.scanner.elementType == kElement608x720 && h > 8)
    for (int r = 1; r <= 7; ++r) std::memcpy(frame + size_t(r) * w, frame + size_t(8) * w, size_t(w));
  Background_Subtract(st, frame, kind, w, h);
  Contrast_Apply(st, frame, kind, w, h);
}

}  // namespace tg::legacy
