#include "tg/analysis/analyse.hpp"

#include <initializer_list>

#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/block_smoothing.hpp"
#include "tg/analysis/consistency_map.hpp"
#include "tg/analysis/directional_orientation.hpp"
#include "tg/analysis/orientation_codes.hpp"
#include "tg/analysis/quality_map.hpp"
#include "tg/analysis/segment_rows.hpp"

namespace tg::analysis {
namespace {

bool HasImageAndMaps(const FingerWorkContext& c) {
  return c.image != nullptr && c.width > 0 && c.height > 0 && c.energyMap && c.coherenceMap && c.ridgeMap &&
         c.qualityMap && c.consistencyMap && c.orientationMap && c.rowExtents;
}

void SetValidity(FingerWorkContext& c, MapSwitches want) {
  if (want.energy) c.energyValid = 1;
  if (want.coherence) c.coherenceValid = 1;
  if (want.ridge) c.ridgeValid = 1;
}

void ClearOutsideRegion(FingerWorkContext& c) {
  for (uint8_t* map : {c.coherenceMap, c.energyMap, c.ridgeMap, c.qualityMap, c.consistencyMap}) {
    Img_ClearOutsideRegion(map, c);
  }
}

void FillRidges(FingerWorkContext& c, const AnalysisParams& params) {
  Img_FillRidgeMap(c, params);
  for (int pass = 0; pass < kRidgeSmoothPasses; ++pass) Img_SmoothBlockMap(c.ridgeMap, c);
}

}  // namespace

void Img_GradientOrientation(FingerWorkContext& c, const AnalysisParams& params, BlockVectors& v,
                             bool smoothCoherence) {
  Img_ConsistencyMap(c, params, v.cos2, v.sin2);
  if (params.smoothOrientation) {
    Img_SmoothGradients(v.cos2, v.sin2, c);
    c.orientationSmoothed = 1;
    if (smoothCoherence && params.smoothCoherence) Img_SmoothBlockMap(c.coherenceMap, c);
  }
  Img_QualityMap(c, params);
  c.qualityValid = 1;
  Img_OrientationCodes(v.cos2, v.sin2, c);
}

int Img_Analyse(FingerWorkContext& c, const AnalysisParams& params, int mode, MapSwitches want,
                AnalysisScratch& scratch, FingerWorkContext* workCopy, EnhanceState* engine) {
  if (!HasImageAndMaps(c)) return kAnalyseNoRegion;
  if (!Img_BlockGrid(c, params)) return kAnalyseNoRegion;
  BlockVectors& v = scratch.vectors;
  Img_GridGradients(c, params, want, scratch.strip, v.cos2, v.sin2);
  SetValidity(c, want);
  if (Img_SegmentRows(c, params) != 0) return kAnalyseNoRegion;
  if (want.energy && params.smoothEnergy) Img_SmoothBlockMap(c.energyMap, c);
  ClearOutsideRegion(c);
  if (mode == kAnalysisModeGradient || engine == nullptr) {
    Img_GradientOrientation(c, params, v, want.coherence);
  } else {
    Img_IterativeOrientation(*engine, v, c, params, workCopy);
    c.orientationSmoothed = 1;
    c.qualityValid = 1;
  }
  if (want.ridge && params.fillRidgeMap) FillRidges(c, params);
  return kAnalyseOk;
}

}  // namespace tg::analysis
