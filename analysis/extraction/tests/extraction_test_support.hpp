// Helpers of the extraction tests: the SDK's contexts and engine state,
// images stored bottom row first, generator prints at 569 dpi with their
// truth in the context's conventions, and the scoring of found minutiae
// against that truth.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/extraction/extract_minutiae.hpp"
#include "tg/extraction/follow_settings.hpp"
#include "tg/extraction/ridge_follow.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::extraction::testing {

using analysis::ExtractedMinutia;
using analysis::FingerWorkContext;

using ContextPtr = analysis::WorkContextPtr;

inline ContextPtr NewContext(uint8_t* image) { return analysis::WorkContext_New(image); }

// Everything an extraction needs, as the SDK holds it: the current context
// and the work copy with image buffers of the largest size, the parameter
// block, the preparation's state and the extraction's state.
struct Rig {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(analysis::kMaxImageBytes, 0);
  std::vector<uint8_t> workPixels = std::vector<uint8_t>(analysis::kMaxImageBytes, 0);
  ContextPtr current = NewContext(pixels.data());
  ContextPtr work = NewContext(workPixels.data());
  analysis::AnalysisParams params{};
  std::unique_ptr<analysis::EnhanceState> enhance = std::make_unique<analysis::EnhanceState>();
  std::unique_ptr<ExtractionState> state = std::make_unique<ExtractionState>();
  int mode = analysis::kAnalysisModeIterative;

  Rig() { analysis::Params_LoadDefaults(params); }

  // Stores a top-row-first image bottom row first as the current image.
  void Load(const GreyImage& image, int resolution);
  // The current image, top row first again.
  GreyImage Image() const;
  // Extracts, converting from 500 or 1000 dpi as the SDK would.
  int Extract();
  // The counted minutiae.
  std::vector<ExtractedMinutia> Minutiae() const {
    return {current->minutiae, current->minutiae + current->minutiaeCount};
  }
};

// The current image at 569 dpi, converted from the context's own image the
// way the SDK delivers it (500 -> 569 and 1000 -> 569 in software).
int FetchFromContext(void* user, uint8_t* area, size_t capacity, int& width, int& height);

// A truth minutia in the context's conventions: 569 dpi, rows counted from
// the bottom, the angle counter-clockwise from +x towards increasing row.
struct TruthPoint {
  double x = 0, y = 0, angle = 0;
  int kind = 0;         // 1 ending, 2 bifurcation (dark ridges)
  bool counted = true;  // far enough from the area edge and the singular points
};

struct GeneratedPrint {
  GreyImage image;                   // at 500 ppi, top row first
  std::vector<TruthPoint> truth;     // at 569 dpi
  std::vector<TruthPoint> singular;  // cores and deltas, at 569 dpi
};

// The print of finger seed in impression imp (500 ppi), with its truth
// mapped the way the 500 -> 569 resampling maps pixels.
GeneratedPrint Generate(const sim::Finger& finger, const sim::ImpressionParams& imp);

// Found minutiae paired one to one with truth within the tolerances.
struct Score {
  int truthCounted = 0, truthFound = 0;  // recall = found / counted
  int extracted = 0, extractedTrue = 0;  // precision = true / extracted
  int typeAgree = 0, typeSwapped = 0;    // among the pairs
  double Recall() const { return truthCounted ? double(truthFound) / truthCounted : 0; }
  double Precision() const { return extracted ? double(extractedTrue) / extracted : 0; }
  Score& operator+=(const Score& o);
};

inline constexpr double kPositionTolerance = 8.0;  // pixels at 569 dpi
inline constexpr double kAngleTolerance = 30.0 * M_PI / 180.0;
// No truth exists near a core or a delta, by construction of the generator.
inline constexpr double kSingularExclusionMm = 1.6;

Score ScoreAgainst(const std::vector<ExtractedMinutia>& found, const GeneratedPrint& print);

// Extracted minutiae as points of the truth's shape.
std::vector<TruthPoint> AsPoints(const std::vector<ExtractedMinutia>& found);

// One-to-one pairs (index in a, index in b) within the tolerances, nearest first.
std::vector<std::pair<size_t, size_t>> PairUp(const std::vector<TruthPoint>& a, const std::vector<TruthPoint>& b);

// ---- hand-made images and analyses (coordinates as stored) ----

// A width x height image of one grey level at 569 dpi in the rig's context.
void Blank(Rig& rig, int width, int height, uint8_t level);

// A dark line from a to b, halfWidth pixels on each side across it.
void DrawLine(Rig& rig, Point a, Point b, int halfWidth, uint8_t level);

// The block grid of the context's size, every block of rows first..last and
// columns left..right (-1: the last) in the finger region, one orientation
// code everywhere, full coherence and one block quality.
struct UniformAnalysis {
  uint8_t code = 128;  // horizontal ridges
  uint8_t quality = 200;
  int firstRow = 0, lastRow = -1, left = 0, right = -1;
};
void SetAnalysis(Rig& rig, const UniformAnalysis& a);

// What Ext_Follow needs for the rig's context: the settings of the rig's
// parameters, the bounds and the loaded images.
struct FollowRig {
  explicit FollowRig(Rig& rig);
  FollowSettings settings;
  Bounds bounds;
  RidgeImage image;
  FollowView View(const FingerWorkContext& c) const { return FollowView{image, settings, bounds, c}; }
};

}  // namespace tg::extraction::testing
